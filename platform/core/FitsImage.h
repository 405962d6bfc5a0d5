// FITS images through cfitsio: the first plane of the primary image or of the
// first image extension, its values kept in the file's own type, and its
// header's cards; written back as a primary image with the same cards. FITS
// stores the bottom row of a picture first.
#pragma once

#include "PictureLimits.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The stored values, one type per BITPIX: 8, 16, 32, -32, -64.
using FitsValues = std::variant<std::vector<std::uint8_t>, std::vector<std::int16_t>,
                                std::vector<std::int32_t>, std::vector<float>, std::vector<double>>;

struct FitsImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    int bitpix = 0;
    // A pixel's value is stored * bscale + bzero (BSCALE and BZERO).
    double bscale = 1;
    double bzero = 0;
    // width x height stored values, rows from the bottom of the picture.
    FitsValues stored;
    // The header's records in order, 80 characters each, without those that
    // describe the data's layout (SIMPLE, XTENSION, BITPIX, NAXISn, EXTEND,
    // PCOUNT, GCOUNT), without END and without cards whose keyword is
    // malformed (they would not read back).
    std::vector<std::string> cards;

    // The value of pixel (x, y), counted from 0 at the bottom-left; NaN for a
    // blank float pixel.
    [[nodiscard]] double Value(std::int32_t x, std::int32_t y) const;
};

// How many bytes of a FITS file the reader can use: up to the end of the
// first plane of the image it reads, judged from the headers read so far;
// nothing while they are too few to tell. A header that runs on past
// kMaxFitsHeaderBlocks blocks, data sizes beyond any picture, or an image
// beyond the picture limits end the file where they start.
inline constexpr int kMaxFitsHeaderBlocks = 1000;
[[nodiscard]] std::optional<std::uint64_t> FitsBytesNeeded(std::span<const std::uint8_t> start);

// Reads the image. A file cfitsio cannot read, one without an image of at
// least two axes, or an image beyond the picture limits raises
// EInvalidGraphic "FITS イメージが不正です" with the reason; memory that
// cannot be had raises EOutOfMemory.
[[nodiscard]] FitsImage DecodeFits(std::span<const std::uint8_t> bytes,
                                   std::uint64_t maxPixels = kMaxPicturePixels);

// The bytes of a FITS file holding the image as its primary image, its cards
// in order and, when `history` is not empty, a HISTORY card of it after
// them. The stored values are written as they are, so an image read from a
// file writes back the same data bytes. Raises Exception "FITS: ..." for a
// card cfitsio refuses.
[[nodiscard]] std::vector<std::uint8_t> EncodeFitsImage(const FitsImage& image,
                                                        std::string_view history = {});

// The value of a card of `key` in `cards`: a string without its quotes and
// trailing blanks, or a number; nothing when there is no such card or its
// value is of the other kind.
[[nodiscard]] std::optional<std::string> FitsCardString(const std::vector<std::string>& cards,
                                                        std::string_view key);
[[nodiscard]] std::optional<double> FitsCardNumber(const std::vector<std::string>& cards,
                                                   std::string_view key);
