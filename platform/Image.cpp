#include "Image.h"

#include <QPaintEvent>
#include <QPainter>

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
    if (!graphic || graphic->Width() <= 0 || graphic->Height() <= 0)
        return;
    const QImage& source = graphic->DisplayImage();
    if (source.isNull())
        return;
    const QRect exposed = event->rect() & rect();
    if (exposed.isEmpty())
        return;
    QPainter painter(this);
    if (stretch_)
        painter.drawImage(exposed.topLeft(), StretchedTile(source, size(), exposed));
    else
        painter.drawImage(exposed.topLeft(), source, exposed);
}

QImage StretchedTile(const QImage& source, QSize targetSize, const QRect& exposed) {
    QImage tile(exposed.size(), QImage::Format_RGB32);
    if (tile.isNull() || targetSize.isEmpty())
        return tile;
    const int64_t ws = source.width(), hs = source.height();
    const int64_t wd = targetSize.width(), hd = targetSize.height();
    std::vector<int> columns(static_cast<size_t>(exposed.width()));
    for (int i = 0; i < exposed.width(); ++i)
        columns[static_cast<size_t>(i)] = static_cast<int>((exposed.left() + i) * ws / wd);
    for (int j = 0; j < exposed.height(); ++j) {
        const auto sy = static_cast<int>((exposed.top() + j) * hs / hd);
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(sy));
        auto* out = reinterpret_cast<QRgb*>(tile.scanLine(j));
        for (int i = 0; i < exposed.width(); ++i)
            out[i] = in[columns[static_cast<size_t>(i)]];
    }
    return tile;
}
