// FITS files through cfitsio: one primary image of 8-bit grey levels or of
// signed 32-bit values, or written band by band of unsigned 16-bit counts or
// 32-bit floats, with header keywords. FITS puts the first row of the data
// at the bottom of the picture.
#pragma once

#include "simulation/shared/FrameBand.h"

#include <cstdint>
#include <memory>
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
// (BITPIX 8, or BITPIX 32 for the int32_t overload), followed by the cards in
// order. A cfitsio failure raises Exception "FITS: <cfitsio's text>", memory
// that cannot be had EOutOfMemory.
[[nodiscard]] std::vector<uint8_t> EncodeFits(int32_t width, int32_t height,
                                              std::span<const uint8_t> rowsFromTop,
                                              const std::vector<FitsCard>& cards);
[[nodiscard]] std::vector<uint8_t> EncodeFits(int32_t width, int32_t height,
                                              std::span<const int32_t> rowsFromTop,
                                              const std::vector<FitsCard>& cards);

// One image of a file of several: the primary one first, then extensions
// (an EXTNAME card among theirs). The pixels are rows from the bottom, in
// FITS order.
struct FitsUnitImage {
    std::variant<std::span<const uint8_t>, std::span<const float>> pixels;
    std::vector<FitsCard> cards;
};

// The file's bytes: the images of width x height pixels in order, BITPIX 8
// or -32 by their pixels' type. Fails as EncodeFits does.
[[nodiscard]] std::vector<uint8_t> EncodeFitsImages(int32_t width, int32_t height,
                                                    const std::vector<FitsUnitImage>& images);

// A FITS file written a band of rows at a time, in any order, so that a
// large frame need not be held whole beside its file: unsigned 16-bit counts
// (BITPIX 16 with BZERO 32768) or 32-bit floats (BITPIX -32). The bands come
// in FITS row order, as the file stores them; a band of another pixel type
// does not compile. Fails as EncodeFits does.
template <FramePixel Pixel> class FitsBandWriter {
public:
    FitsBandWriter(int32_t width, int32_t height, const std::vector<FitsCard>& cards);
    ~FitsBandWriter();
    FitsBandWriter(const FitsBandWriter&) = delete;
    FitsBandWriter& operator=(const FitsBandWriter&) = delete;

    // The band's rows, as wide as the file.
    void Write(const FrameBand<Pixel>& band);

    // The file's bytes; every row must have been written.
    [[nodiscard]] std::vector<uint8_t> Finish();

private:
    struct File;
    std::unique_ptr<File> file_;
};
