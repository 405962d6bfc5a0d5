#include "Bitmap.h"

#include <QRect>

#include <cstring>

TBitmap::TBitmap(int width, int height) : pixels_(width, height, 24) {}

TBitmap::TBitmap(Dib pixels) : pixels_(std::move(pixels)) {}

uint8_t* TBitmap::ScanLine(int y) {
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
