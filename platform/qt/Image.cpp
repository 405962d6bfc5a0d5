#include "Image.h"

#include <QPaintEvent>
#include <QPainter>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

TImage::TImage(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TImage::SetPicture(const TPicture& picture) {
    picture_.Assign(picture);
    PictureChanged();
}

void TImage::SetGraphic(std::unique_ptr<TGraphic> graphic) {
    picture_.SetGraphic(std::move(graphic));
    PictureChanged();
}

void TImage::SetStretch(bool on) {
    stretch_ = on;
    update();
}

void TImage::SetAutoSize(bool on) {
    autoSize_ = on;
    if (on)
        PictureChanged();
}

void TImage::DrawOnCanvas(int x, int y, const TBitmap& bitmap) {
    auto* canvas = dynamic_cast<TBitmap*>(picture_.Graphic());
    if (!canvas && x == 0 && y == 0 && QSize(bitmap.Width(), bitmap.Height()) == size()) {
        picture_.SetGraphic(bitmap.Clone());
        PictureChanged();
        return;
    }
    if (!canvas) {
        picture_.SetGraphic(std::make_unique<TBitmap>(width(), height()));
        canvas = static_cast<TBitmap*>(picture_.Graphic());
    }
    canvas->Draw(x, y, bitmap);
    PictureChanged();
}

void TImage::PictureChanged() {
    if (autoSize_ && picture_.Graphic())
        resize(picture_.Width(), picture_.Height());
    update();
}

void TImage::paintEvent(QPaintEvent* event) {
    const TGraphic* graphic = picture_.Graphic();
    const Dib* source = graphic ? graphic->ShownPixels() : nullptr;
    if (!source || source->Empty())
        return;
    // Unstretched, the picture shows at its own size from the origin.
    const QSize shown = stretch_ ? size() : QSize(source->Width(), source->Height());
    const QRect exposed = event->rect() & rect() & QRect(QPoint(0, 0), shown);
    if (exposed.isEmpty())
        return;
    QPainter painter(this);
    painter.drawImage(exposed.topLeft(), StretchedTile(*source, shown, exposed));
}

QImage StretchedTile(const Dib& source, QSize targetSize, const QRect& exposed) {
    QImage tile(exposed.size(), QImage::Format_RGB32);
    if (tile.isNull() || targetSize.isEmpty())
        return tile;
    const int64_t ws = source.Width(), hs = source.Height();
    const int64_t wd = targetSize.width(), hd = targetSize.height();
    // The source columns shown, as byte offsets into the blue, green, red
    // triples of the span first..last of the source row they come from.
    // An 8-bit picture's shown pixels are looked up in its palette straight,
    // one byte each, so that zooming out does not convert the columns it skips.
    const bool indexed = source.BitsPerPixel() == 8;
    std::vector<size_t> offsets(static_cast<size_t>(exposed.width()));
    const auto first = static_cast<int32_t>(exposed.left() * ws / wd);
    const auto last = static_cast<int32_t>(exposed.right() * ws / wd);
    for (int i = 0; i < exposed.width(); ++i)
        offsets[static_cast<size_t>(i)] =
            (indexed ? 1 : 3) * static_cast<size_t>((exposed.left() + i) * ws / wd - first);
    std::array<QRgb, 256> colours;
    colours.fill(qRgb(0, 0, 0)); // indices beyond the palette show black
    if (indexed)
        for (size_t i = 0; i < std::min<size_t>(256, source.Palette().size()); ++i)
            colours[i] =
                qRgb(source.Palette()[i].red, source.Palette()[i].green, source.Palette()[i].blue);
    const bool direct = source.BitsPerPixel() == 24;
    // Other depths are converted a span at a time, with the slack a pixel
    // read as a word needs.
    std::vector<uint8_t> span(
        direct || indexed ? 0 : 3 * static_cast<size_t>(last - first + 1) + kDibSlack);
    const auto rowBytes = static_cast<size_t>(tile.bytesPerLine());
    int32_t previous = -1;
    for (int j = 0; j < exposed.height(); ++j) {
        const auto sy = static_cast<int32_t>((exposed.top() + j) * hs / hd);
        auto* out = reinterpret_cast<QRgb*>(tile.scanLine(j));
        if (sy == previous) { // zoomed in: the row above shows the same
            std::memcpy(out, tile.constScanLine(j - 1), rowBytes);
            continue;
        }
        previous = sy;
        if (indexed) {
            const uint8_t* in = source.Row(sy) + first;
            for (int i = 0; i < exposed.width(); ++i)
                out[i] = colours[in[offsets[static_cast<size_t>(i)]]];
            continue;
        }
        const uint8_t* in = span.data();
        if (direct)
            in = source.Row(sy) + 3 * static_cast<size_t>(first);
        else
            source.RowToBgr(sy, first, last - first + 1, span.data());
        // Blue, green, red and the next byte, read as a little-endian word,
        // are 0x??RRGGBB: the screen's pixel once the top byte is set.
        for (int i = 0; i < exposed.width(); ++i) {
            uint32_t word;
            std::memcpy(&word, in + offsets[static_cast<size_t>(i)], sizeof word);
            out[i] = qFromLittleEndian(word) | 0xFF000000u;
        }
    }
    return tile;
}
