// Reading BMP files from their bytes into a Dib that keeps the file's pixel
// format: depth, palette and channel masks.
#pragma once

#include "Dib.h"
#include "FileBytes.h"
#include "PictureLimits.h"

#include <cstdint>
#include <optional>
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

// The largest piece of uncompressed pixel data ReadBmp asks a source for.
inline constexpr std::size_t kBmpReadPiece = std::size_t{1} << 20;

// Reads a BMP file from its source with the outcome ReadBmp has on the bytes
// ReadFileBytes(path, BmpBytesNeeded) gives, without holding those bytes:
// uncompressed pixel data goes from the source into the picture's rows in
// pieces of at most kBmpReadPiece bytes, so that besides the picture only the
// file's start (64 KiB, or the headers and palette where they reach further)
// and one piece are held. Run-length data is read whole, as far as
// BmpBytesNeeded grants. Raises what the source raises, and EOutOfMemory
// where memory runs out.
[[nodiscard]] Dib ReadBmp(ByteSource& source, std::uint64_t maxPixels = kMaxPicturePixels);

// How many bytes of a BMP file ReadBmp can use, judged from the file's start:
// the headers, the palette and the pixel data that the header describes. Run-
// length data is granted 2 bytes a pixel and 2 a row, which no encoder
// exceeds without codes that draw nothing. Nothing while the start is too
// short to tell; a start the reader refuses needs no more than it has.
[[nodiscard]] std::optional<std::uint64_t> BmpBytesNeeded(std::span<const std::uint8_t> start);
