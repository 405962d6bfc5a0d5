// The synthesised picture: one grey level per pixel, rows from top to bottom,
// and its expansion into the rows of a 24-bit bitmap.
#pragma once

#include "IntensityGrid.h"

#include "platform/Dib.h"

#include <cstddef>
#include <cstdint>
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

// Writes `width` grey levels as 24-bit pixels: blue, green and red bytes, each
// equal to the level, so bgr must hold 3 * width bytes.
void GreyRowToBgr(const uint8_t* grey, int32_t width, uint8_t* bgr);

// The 24-bit bitmap the star command shows and saves: every row through
// GreyRowToBgr. Raises EOutOfMemory when its memory cannot be had.
[[nodiscard]] Dib BgrBitmapOf(const GreyPicture& grey);
