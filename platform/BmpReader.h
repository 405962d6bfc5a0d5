// Reading BMP files from their bytes into a Dib that keeps the file's pixel
// format: depth, palette and channel masks.
#pragma once

#include "Dib.h"
#include "PictureLimits.h"

#include <cstdint>
#include <span>

// Reads a BMP file: "BM", an information header of 12 bytes or of 40 bytes or
// more, one plane; 1, 4, 8, 16, 24 or 32 bits per pixel; uncompressed, RLE8,
// RLE4 or BITFIELDS; rows bottom-up or (uncompressed only) top-down.
//
// Pixel data cut short reads as far as it goes, the rest left 0. A palette
// index beyond the file's palette shows black: the palette is then filled
// with black up to 2^bits entries. Empty bytes give the empty picture.
// Anything else that does not hold (a picture beyond the limits or maxPixels,
// a header or palette beyond the end, an RLE run or jump leaving the picture)
// raises EInvalidGraphic "ビットマップイメージが不正です".
[[nodiscard]] Dib ReadBmp(std::span<const std::uint8_t> bytes,
                          std::uint64_t maxPixels = kMaxPicturePixels);
