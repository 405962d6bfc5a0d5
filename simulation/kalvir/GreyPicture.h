// The synthesised picture: one grey level per pixel, rows from top to bottom;
// the accumulator that makes it straight from the stars' light; and its
// expansion into the rows of a 24-bit bitmap.
#pragma once

#include "IntensityGrid.h"
#include "LightTarget.h"

#include "platform/core/Dib.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// The grey level of the sky; the grid's light is lifted onto it.
inline constexpr int32_t kSkyBackground = 30;

struct GreyPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels; // row y starts at y * width

    [[nodiscard]] const uint8_t* Row(int32_t y) const {
        return pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
    }
    [[nodiscard]] uint8_t At(int32_t x, int32_t y) const { return Row(y)[x]; }
};

// Clamps the grid to 0..225 in place and lifts every value onto the
// background level 30, so the levels run from 30 to 255. Raises EOutOfMemory
// when the picture's memory cannot be had.
[[nodiscard]] GreyPicture MakeGreyPicture(IntensityGrid& grid);

// The grey picture accumulated in its own bytes, without the 32-bit grid:
// every pixel starts at 30 and every addition saturates at 255. This gives
// MakeGreyPicture's levels bit for bit. Let a_1..a_n >= 0 be the light a
// pixel receives, S_k = a_1 + ... + a_k. The grid holds min(S_n, INT32_MAX),
// never negative, which the clamp and the lift make 30 + min(S_n, 225). Here
// v_0 = 30 and v_k = min(255, v_(k-1) + a_k); by induction v_k = 30 +
// min(S_k, 225): if S_(k-1) >= 225, v_(k-1) = 255 and v_k = 255 = 30 + 225
// as S_k >= S_(k-1); otherwise v_k = min(255, 30 + S_(k-1) + a_k) = 30 +
// min(S_k, 225). So v_n = 30 + min(S_n, 225), in any order of the additions.
// Adding min(a, 255) instead of a changes nothing (v + a > 255 exactly when
// v + min(a, 255) > 255) and keeps every sum below 511.
//
// The picture is stored by rows, so the stamper walks it transposed: its
// columns are the picture's rows.
class GreyAccumulator : public LevelTarget {
public:
    // Every pixel at the background. Raises EOutOfMemory when the memory
    // cannot be had; the sizes must not be negative.
    GreyAccumulator(int32_t width, int32_t height);

    [[nodiscard]] int32_t Columns() const override { return picture_.height; }
    [[nodiscard]] int32_t Rows() const override { return picture_.width; }
    [[nodiscard]] bool Transposed() const override { return true; }
    void Add(int32_t row, int32_t first, const int32_t* light, int32_t count) override;
    // Adding min(a, 255) instead of a changes nothing (see above).
    void AddLevels(int32_t row, int32_t first, const uint8_t* levels, int32_t count) override;

    // The picture, leaving the accumulator empty.
    [[nodiscard]] GreyPicture Take() { return std::move(picture_); }

private:
    // The picture's pixel at `first` along the given row.
    [[nodiscard]] uint8_t* At(int32_t row, int32_t first);

    GreyPicture picture_;
};

// Writes `width` grey levels as 24-bit pixels: blue, green and red bytes, each
// equal to the level, so bgr must hold 3 * width bytes.
void GreyRowToBgr(const uint8_t* grey, int32_t width, uint8_t* bgr);

// The 24-bit bitmap the star command shows and saves: every row through
// GreyRowToBgr. Raises EOutOfMemory when its memory cannot be had.
[[nodiscard]] Dib BgrBitmapOf(const GreyPicture& grey);
