#include "Bitmap.h"

#include "Exceptions.h"

#include <cstring>

TBitmap::TBitmap(int width, int height) {
    SetSize(width, height);
}

void TBitmap::SetSize(int width, int height) {
    if (width == pixels_.width() && height == pixels_.height())
        return;
    pixels_ = QImage(width, height, QImage::Format_BGR888);
    if (width > 0 && height > 0 && pixels_.isNull())
        throw EOutOfMemory();
    pixels_.fill(Qt::black);
    display_ = QImage();
}

uint8_t* TBitmap::ScanLine(int y) {
    display_ = QImage();
    return pixels_.scanLine(y);
}

const uint8_t* TBitmap::ScanLine(int y) const {
    return pixels_.constScanLine(y);
}

void TBitmap::Draw(int x, int y, const TBitmap& source) {
    const QRect target = QRect(x, y, source.Width(), source.Height()) & pixels_.rect();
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
    if (display_.isNull() && !pixels_.isNull()) {
        display_ = pixels_.convertToFormat(QImage::Format_RGB32);
        if (display_.isNull())
            throw EOutOfMemory();
    }
    return display_;
}
