// Writing a Dib as the bytes of an uncompressed BMP file.
#pragma once

#include "Dib.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The file in the picture's own depth: a 14-byte file header ("BM", file size,
// two zero reserved words, offset of the pixels), a 40-byte information header
// (no compression, or BITFIELDS followed by the three masks when a 16- or
// 32-bit picture has other masks than the uncompressed format implies), the
// palette of a picture of 8 bits or fewer (2^bits black entries when it has
// none), and the rows bottom-up, each padded to 4 bytes. The empty picture
// gives no bytes at all. Memory that cannot be had raises EOutOfMemory.
[[nodiscard]] std::vector<std::uint8_t> EncodeBmp(const Dib& picture);

// A 24-bit file from width × height pixels given as rows top to bottom, each
// row width blue, green, red triples, stride bytes from one row to the next.
[[nodiscard]] std::vector<std::uint8_t> EncodeBmp24(std::int32_t width, std::int32_t height,
                                                    std::span<const std::uint8_t> rows,
                                                    std::size_t stride);

// The headers of an uncompressed 24-bit file of width × height pixels: the
// bytes before its rows, which follow bottom-up, each padded to 4 bytes with
// zeros (DibStride). For writing a large picture row by row.
[[nodiscard]] std::vector<std::uint8_t> Bmp24Headers(std::int32_t width, std::int32_t height);
