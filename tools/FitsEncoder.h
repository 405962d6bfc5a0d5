// FITS files through cfitsio: one primary image of 8-bit grey levels, signed
// 32-bit values, unsigned 16-bit counts or 32-bit floats, with header keywords. FITS puts the first
// row of the data at the bottom of the picture, so the rows are written bottom first.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

// One header keyword with its value and comment.
struct FitsCard {
    std::string keyword; // up to 8 characters: A-Z, 0-9, "-" and "_"
    std::variant<bool, int64_t, double, std::string> value;
    std::string comment;
};

// The file's bytes for width x height pixels given as rows from the top
// (BITPIX 8; 32 for int32_t; 16 with BZERO 32768 for uint16_t; -32 for
// float), followed by the cards in
// order. A cfitsio failure raises Exception "FITS: <cfitsio's text>", memory
// that cannot be had EOutOfMemory.
[[nodiscard]] std::vector<uint8_t> EncodeFits(int32_t width, int32_t height,
                                              std::span<const uint8_t> rowsFromTop,
                                              const std::vector<FitsCard>& cards);
[[nodiscard]] std::vector<uint8_t> EncodeFits(int32_t width, int32_t height,
                                              std::span<const int32_t> rowsFromTop,
                                              const std::vector<FitsCard>& cards);
[[nodiscard]] std::vector<uint8_t> EncodeFits(int32_t width, int32_t height,
                                              std::span<const uint16_t> rowsFromTop,
                                              const std::vector<FitsCard>& cards);
[[nodiscard]] std::vector<uint8_t> EncodeFits(int32_t width, int32_t height,
                                              std::span<const float> rowsFromTop,
                                              const std::vector<FitsCard>& cards);
