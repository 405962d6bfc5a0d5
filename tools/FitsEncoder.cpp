#include "FitsEncoder.h"

#include "platform/Exceptions.h"

#include <fitsio.h>

#include <cstdlib>
#include <new>

namespace {

constexpr size_t kBlock = 2880;           // FITS files come in blocks of this many bytes
constexpr size_t kGrowth = kBlock * 1024; // memory added when the estimate falls short

void* Reallocate(void* memory, size_t bytes) {
    return std::realloc(memory, bytes);
}

[[noreturn]] void Fail(int status) {
    if (status == MEMORY_ALLOCATION)
        throw EOutOfMemory();
    char text[FLEN_STATUS] = {};
    fits_get_errstatus(status, text);
    fits_clear_errmsg();
    throw Exception(std::string("FITS: ") + text);
}

void Check(int status) {
    if (status != 0)
        Fail(status);
}

// A FITS file in a memory buffer of cfitsio's; the buffer is freed and the
// file closed on every way out.
class MemoryFits {
public:
    explicit MemoryFits(size_t expectedBytes) : size_(expectedBytes) {
        buffer_ = std::malloc(size_);
        if (buffer_ == nullptr)
            throw EOutOfMemory();
        int status = 0;
        fits_create_memfile(&file_, &buffer_, &size_, kGrowth, &Reallocate, &status);
        Check(status);
    }
    MemoryFits(const MemoryFits&) = delete;
    MemoryFits& operator=(const MemoryFits&) = delete;
    ~MemoryFits() {
        if (file_ != nullptr) {
            int status = 0;
            fits_close_file(file_, &status);
        }
        std::free(buffer_);
    }

    [[nodiscard]] fitsfile* File() const { return file_; }

    // Closes the file and returns its bytes: up to the end of its one data unit.
    std::vector<uint8_t> Finish() {
        int status = 0;
        LONGLONG headerStart = 0, dataStart = 0, dataEnd = 0;
        fits_flush_file(file_, &status);
        fits_get_hduaddrll(file_, &headerStart, &dataStart, &dataEnd, &status);
        fits_close_file(file_, &status);
        file_ = nullptr;
        Check(status);
        const auto* bytes = static_cast<const uint8_t*>(buffer_);
        try {
            return std::vector<uint8_t>(bytes, bytes + dataEnd);
        } catch (const std::bad_alloc&) {
            throw EOutOfMemory();
        }
    }

private:
    fitsfile* file_ = nullptr;
    void* buffer_ = nullptr;
    size_t size_;
};

void WriteCard(fitsfile* file, const FitsCard& card, int& status) {
    // cfitsio takes non-const texts that it does not change.
    char* keyword = const_cast<char*>(card.keyword.c_str());
    char* comment = const_cast<char*>(card.comment.c_str());
    if (const auto* flag = std::get_if<bool>(&card.value))
        fits_write_key_log(file, keyword, *flag ? 1 : 0, comment, &status);
    else if (const auto* number = std::get_if<int64_t>(&card.value))
        fits_write_key_lng(file, keyword, *number, comment, &status);
    else if (const auto* real = std::get_if<double>(&card.value))
        fits_write_key_dbl(file, keyword, *real, -15, comment, &status); // 15 significant digits
    else
        fits_write_key_str(file, keyword,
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

template <typename Pixel>
std::vector<uint8_t> Encode(int32_t width, int32_t height, std::span<const Pixel> rowsFromTop,
                            const std::vector<FitsCard>& cards) {
    const size_t dataBytes =
        static_cast<size_t>(width) * static_cast<size_t>(height) * sizeof(Pixel);
    MemoryFits fits(kBlock * 2 + (dataBytes + kBlock - 1) / kBlock * kBlock);
    int status = 0;
    long axes[2] = {width, height};
    fits_create_img(fits.File(), FitsTypes<Pixel>::kImage, 2, axes, &status);
    for (const FitsCard& card : cards)
        WriteCard(fits.File(), card, status);
    Check(status);
    // Row y from the top is FITS row height - y, counted from 1 at the bottom.
    // Each row goes through a copy because cfitsio takes a non-const array.
    std::vector<Pixel> row(static_cast<size_t>(width));
    for (int32_t y = 0; y < height && status == 0; ++y) {
        const auto source = rowsFromTop.subspan(static_cast<size_t>(y) * row.size(), row.size());
        std::copy(source.begin(), source.end(), row.begin());
        const LONGLONG first = static_cast<LONGLONG>(height - 1 - y) * width + 1;
        fits_write_img(fits.File(), FitsTypes<Pixel>::kData, first, static_cast<LONGLONG>(width),
                       row.data(), &status);
    }
    Check(status);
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

std::vector<uint8_t> EncodeFits(int32_t width, int32_t height,
                                std::span<const uint16_t> rowsFromTop,
                                const std::vector<FitsCard>& cards) {
    return Encode(width, height, rowsFromTop, cards);
}

std::vector<uint8_t> EncodeFits(int32_t width, int32_t height, std::span<const float> rowsFromTop,
                                const std::vector<FitsCard>& cards) {
    return Encode(width, height, rowsFromTop, cards);
}
