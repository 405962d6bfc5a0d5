#include "Bitmap.h"

#include "Exceptions.h"

#include <QRect>

#include <cstring>

TBitmap::TBitmap(int width, int height) : pixels_(width, height, 24) {}

TBitmap::TBitmap(Dib pixels) : pixels_(std::move(pixels)) {}

uint8_t* TBitmap::ScanLine(int y) {
    display_ = QImage();
    return pixels_.Row(y);
}

void TBitmap::Draw(int x, int y, const TBitmap& source) {
    const QRect target =
        QRect(x, y, source.Width(), source.Height()) & QRect(0, 0, Width(), Height());
    for (int row = target.top(); row <= target.bottom(); ++row) {
        std::memcpy(ScanLine(row) + 3 * target.left(),
                    source.ScanLine(row - y) + 3 * (target.left() - x),
                    3 * static_cast<size_t>(target.width()));
    }
}

std::unique_ptr<TGraphic> TBitmap::Clone() const {
    return std::make_unique<TBitmap>(*this);
}

const QImage& TBitmap::DisplayImage() const {
    if (display_.isNull() && !pixels_.Empty())
        display_ = DisplayImageOf(pixels_);
    return display_;
}

QImage DisplayImageOf(const Dib& pixels) {
    if (pixels.Empty())
        return {};
    const Dib converted = pixels.BitsPerPixel() == 24 ? Dib() : pixels.ToBgr24();
    const Dib& rows = pixels.BitsPerPixel() == 24 ? pixels : converted;
    // The rows are wrapped, not copied, then converted once to the screen format.
    const QImage view(rows.Row(0), rows.Width(), rows.Height(),
                      static_cast<qsizetype>(rows.Stride()), QImage::Format_BGR888);
    QImage image = view.convertToFormat(QImage::Format_RGB32);
    if (image.isNull())
        throw EOutOfMemory();
    return image;
}
