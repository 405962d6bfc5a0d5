#include "GreyPicture.h"

#include "platform/Exceptions.h"

#include <algorithm>
#include <new>

namespace {

constexpr int32_t kBrightest = 225; // above the background: 255 at most
// Rows converted together: one cache line of each column is read at a time.
constexpr int32_t kRowBlock = 16;

} // namespace

GreyPicture MakeGreyPicture(IntensityGrid& grid) {
    grid.Clamp(0, kBrightest);
    GreyPicture picture;
    picture.width = grid.Columns();
    picture.height = grid.Rows();
    try {
        picture.pixels.resize(static_cast<size_t>(picture.width) *
                              static_cast<size_t>(picture.height));
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
    // The grid is stored by columns and the picture by rows: go through the
    // rows in blocks so that each column's values for a block are read together.
    for (int32_t top = 0; top < picture.height; top += kRowBlock) {
        const int32_t bottom = std::min(picture.height, top + kRowBlock);
        for (int32_t x = 0; x < picture.width; ++x) {
            const int32_t* column = grid.Column(x);
            for (int32_t y = top; y < bottom; ++y)
                picture.pixels[static_cast<size_t>(y) * static_cast<size_t>(picture.width) +
                               static_cast<size_t>(x)] =
                    static_cast<uint8_t>(column[y] + kSkyBackground);
        }
    }
    return picture;
}

void GreyRowToBgr(const uint8_t* grey, int32_t width, uint8_t* bgr) {
    for (int32_t x = 0; x < width; ++x, bgr += 3)
        bgr[0] = bgr[1] = bgr[2] = grey[x];
}

Dib BgrBitmapOf(const GreyPicture& grey) {
    Dib bitmap(grey.width, grey.height, 24);
    for (int32_t y = 0; y < grey.height; ++y)
        GreyRowToBgr(grey.Row(y), grey.width, bitmap.Row(y));
    return bitmap;
}
