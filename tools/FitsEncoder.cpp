#include "FitsEncoder.h"
#include "FitsRecords.h"

#include "platform/core/Cfitsio.h"
#include "platform/core/Exceptions.h"

#include <bit>
#include <type_traits>

namespace {

void WriteCard(fitsfile* file, const FitsCard& card, int& status) {
    // cfitsio takes non-const texts that it does not change.
    char* keyword = const_cast<char*>(card.keyword.c_str());
    char* comment = const_cast<char*>(card.comment.c_str());
    if (const auto* flag = std::get_if<bool>(&card.value))
        Cfitsio().writeKeyLog(file, keyword, *flag ? 1 : 0, comment, &status);
    else if (const auto* number = std::get_if<int64_t>(&card.value))
        Cfitsio().writeKeyLng(file, keyword, *number, comment, &status);
    else if (const auto* real = std::get_if<double>(&card.value))
        Cfitsio().writeKeyDbl(file, keyword, *real, -15, comment, &status); // 15 significant digits
    else
        Cfitsio().writeKeyStr(file, keyword,
                              const_cast<char*>(std::get<std::string>(card.value).c_str()), comment,
                              &status);
}

// cfitsio's image type and data type for each pixel type. Unsigned 16-bit
// pixels are stored as BITPIX 16 with BZERO 32768, which cfitsio writes.
template <typename Pixel> struct FitsTypes;
template <> struct FitsTypes<uint8_t> { static constexpr int kImage = BYTE_IMG, kData = TBYTE; };
template <> struct FitsTypes<uint16_t> {
    static constexpr int kImage = USHORT_IMG, kData = TUSHORT;
};
template <> struct FitsTypes<int32_t> { static constexpr int kImage = LONG_IMG, kData = TINT; };
template <> struct FitsTypes<float> { static constexpr int kImage = FLOAT_IMG, kData = TFLOAT; };

// The memory file for width x height pixels of this type: the estimate of
// its size, the image and the cards written.
template <typename Pixel>
void CreateImage(MemoryFits& fits, int32_t width, int32_t height,
                 const std::vector<FitsCard>& cards) {
    int status = 0;
    long axes[2] = {width, height};
    Cfitsio().createImg(fits.File(), FitsTypes<Pixel>::kImage, 2, axes, &status);
    for (const FitsCard& card : cards)
        WriteCard(fits.File(), card, status);
    CheckFitsStatus(status);
}

size_t FileEstimate(int32_t width, int32_t height, size_t pixelBytes) {
    const size_t dataBytes = static_cast<size_t>(width) * static_cast<size_t>(height) * pixelBytes;
    return kFitsBlock * 2 + (dataBytes + kFitsBlock - 1) / kFitsBlock * kFitsBlock;
}

// Writes whole rows of `width` pixels: row r of `rows` at FITS row fitsRow(r),
// counted from 1 at the bottom. Each row goes through a copy because cfitsio
// takes a non-const array.
template <typename Pixel, typename FitsRow>
void WriteRows(MemoryFits& fits, int32_t width, std::span<const Pixel> rows, FitsRow fitsRow) {
    int status = 0;
    std::vector<Pixel> row(static_cast<size_t>(width));
    const auto count = static_cast<int32_t>(rows.size() / row.size());
    for (int32_t r = 0; r < count && status == 0; ++r) {
        const auto source = rows.subspan(static_cast<size_t>(r) * row.size(), row.size());
        std::copy(source.begin(), source.end(), row.begin());
        const LONGLONG first = static_cast<LONGLONG>(fitsRow(r) - 1) * width + 1;
        Cfitsio().writeImg(fits.File(), FitsTypes<Pixel>::kData, first,
                           static_cast<LONGLONG>(width), row.data(), &status);
    }
    CheckFitsStatus(status);
}

template <typename Pixel>
std::vector<uint8_t> Encode(int32_t width, int32_t height, std::span<const Pixel> rowsFromTop,
                            const std::vector<FitsCard>& cards) {
    MemoryFits fits(FileEstimate(width, height, sizeof(Pixel)));
    CreateImage<Pixel>(fits, width, height, cards);
    // Row y from the top is FITS row height - y.
    WriteRows(fits, width, rowsFromTop, [height](int32_t y) { return height - y; });
    return fits.Finish();
}

} // namespace

std::vector<uint8_t> EncodeFits(int32_t width, int32_t height, std::span<const uint8_t> rowsFromTop,
                                const std::vector<FitsCard>& cards) {
    return Encode(width, height, rowsFromTop, cards);
}

std::vector<uint8_t> EncodeFits(int32_t width, int32_t height, std::span<const int32_t> rowsFromTop,
                                const std::vector<FitsCard>& cards) {
    return Encode(width, height, rowsFromTop, cards);
}

std::vector<uint8_t> EncodeFitsImages(int32_t width, int32_t height,
                                      const std::vector<FitsUnitImage>& images) {
    size_t estimate = 0;
    for (const FitsUnitImage& image : images)
        estimate += FileEstimate(
            width, height, std::holds_alternative<std::span<const float>>(image.pixels) ? 4 : 1);
    MemoryFits fits(estimate);
    const auto fromBottom = [](int32_t r) { return r + 1; };
    for (const FitsUnitImage& image : images) {
        if (const auto* bytes = std::get_if<std::span<const uint8_t>>(&image.pixels)) {
            CreateImage<uint8_t>(fits, width, height, image.cards);
            WriteRows(fits, width, *bytes, fromBottom);
        } else {
            CreateImage<float>(fits, width, height, image.cards);
            WriteRows(fits, width, std::get<std::span<const float>>(image.pixels), fromBottom);
        }
    }
    return fits.Finish();
}

template <FramePixel Pixel>
FitsBandEncoder<Pixel>::FitsBandEncoder(int32_t width, int32_t height,
                                        const std::vector<FitsCard>& cards)
    : header_(PrimaryHeader<Pixel>(width, height, cards)) {
    const size_t data = static_cast<size_t>(width) * static_cast<size_t>(height) * sizeof(Pixel);
    padding_.assign((kFitsBlock - data % kFitsBlock) % kFitsBlock, 0);
}

// Big-endian; counts less 32768 as the signed values BZERO 32768 restores,
// which is flipping the top bit.
template <FramePixel Pixel>
void FitsBandEncoder<Pixel>::Encode(const FrameBand<Pixel>& band, std::vector<uint8_t>& bytes) {
    bytes.resize(band.pixels.size() * sizeof(Pixel));
    uint8_t* out = bytes.data();
    for (const Pixel pixel : band.pixels) {
        if constexpr (std::is_same_v<Pixel, uint16_t>) {
            const auto stored = static_cast<uint16_t>(pixel ^ 0x8000u);
            *out++ = static_cast<uint8_t>(stored >> 8);
            *out++ = static_cast<uint8_t>(stored);
        } else {
            const auto bits = std::bit_cast<uint32_t>(pixel);
            *out++ = static_cast<uint8_t>(bits >> 24);
            *out++ = static_cast<uint8_t>(bits >> 16);
            *out++ = static_cast<uint8_t>(bits >> 8);
            *out++ = static_cast<uint8_t>(bits);
        }
    }
}

template class FitsBandEncoder<uint16_t>;
template class FitsBandEncoder<float>;
