// The header of a FITS primary image written without cfitsio: loading that
// library and the libraries it needs costs a frame made in a fifth of a
// second nearly a tenth of its time, and a header is a few dozen records of
// fixed format (FITS Standard 4.0, section 4). The records are those cfitsio
// writes for the same image and cards, character for character (a test holds
// the two side by side): the mandatory keywords with cfitsio's comments,
// integers and logicals right-justified in columns 11 to 30, reals with 15
// significant digits and a decimal point, strings quoted and padded to 8
// characters, then " / " and the comment, cut at column 80.
#pragma once

#include "FitsEncoder.h"

#include <cstdint>
#include <string>
#include <vector>

// One record of 80 characters: the card's keyword, "= ", its value and its
// comment.
[[nodiscard]] std::string FitsRecord(const FitsCard& card);

// The primary header of width x height pixels (BITPIX 16 with BZERO 32768
// for unsigned 16-bit counts, -32 for floats), the cards and END, padded with
// spaces to whole blocks.
template <FramePixel Pixel>
[[nodiscard]] std::vector<uint8_t> PrimaryHeader(int32_t width, int32_t height,
                                                 const std::vector<FitsCard>& cards);
