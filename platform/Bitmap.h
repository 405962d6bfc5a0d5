// A bitmap picture with 24 bits per pixel, reached row by row: scan line y is
// row y from the top, pixel x at bytes 3x, 3x+1, 3x+2 holding blue, green, red.
#pragma once

#include "Graphic.h"

#include <cstdint>

class TBitmap : public TGraphic {
public:
    TBitmap() = default;
    TBitmap(int width, int height);

    // Sets the size; the pixels are black after a change of size.
    void SetSize(int width, int height);
    uint8_t* ScanLine(int y);
    [[nodiscard]] const uint8_t* ScanLine(int y) const;

    // Copies `source` into this bitmap with its top-left corner at (x, y),
    // clipped to this bitmap.
    void Draw(int x, int y, const TBitmap& source);

    [[nodiscard]] int Width() const override { return pixels_.width(); }
    [[nodiscard]] int Height() const override { return pixels_.height(); }
    [[nodiscard]] std::string ClassName() const override { return "TBitmap"; }
    [[nodiscard]] std::unique_ptr<TGraphic> Clone() const override;
    [[nodiscard]] const QImage& DisplayImage() const override;

private:
    QImage pixels_{0, 0, QImage::Format_BGR888};
    mutable QImage display_;
};
