// A bitmap picture: a device-independent bitmap in its own pixel format (a
// file's format and palette are kept for saving), or 24 bits per pixel for
// pictures the program draws. Scan line y is row y from the top; in a 24-bit
// row pixel x takes bytes 3x, 3x+1, 3x+2: blue, green, red.
#pragma once

#include "Graphic.h"

#include "platform/core/Dib.h"

#include <cstdint>

class TBitmap : public TGraphic {
public:
    TBitmap() = default;
    // A 24-bit bitmap, black.
    TBitmap(int width, int height);
    explicit TBitmap(Dib pixels);

    [[nodiscard]] const Dib& Pixels() const { return pixels_; }
    uint8_t* ScanLine(int y);
    [[nodiscard]] const uint8_t* ScanLine(int y) const { return pixels_.Row(y); }

    // Copies a 24-bit `source` into this 24-bit bitmap with its top-left
    // corner at (x, y), clipped to this bitmap.
    void Draw(int x, int y, const TBitmap& source);

    [[nodiscard]] int Width() const override { return pixels_.Width(); }
    [[nodiscard]] int Height() const override { return pixels_.Height(); }
    [[nodiscard]] std::string ClassName() const override { return "TBitmap"; }
    [[nodiscard]] std::unique_ptr<TGraphic> Clone() const override;
    [[nodiscard]] const Dib* ShownPixels() const override { return &pixels_; }

private:
    Dib pixels_;
};
