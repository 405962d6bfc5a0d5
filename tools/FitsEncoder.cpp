#include "FitsEncoder.h"

#include "platform/core/Exceptions.h"

#include <fitsio.h>

#include <dlfcn.h>

#include <bit>
#include <cstdlib>
#include <new>
#include <type_traits>

namespace {

// cfitsio is loaded when the first FITS file is made rather than at the
// program's start: with the libraries it needs (a network stack among them)
// it adds some ten milliseconds to every run, most of which write BMP files.
struct Cfitsio {
    decltype(&ffimem) createMemfile;
    decltype(&ffflus) flushFile;
    decltype(&ffclos) closeFile;
    decltype(&ffgerr) getErrstatus;
    decltype(&ffcmsg) clearErrmsg;
    decltype(&ffpkys) writeKeyStr;
    decltype(&ffpkyl) writeKeyLog;
    decltype(&ffpkyj) writeKeyLng;
    decltype(&ffpkyd) writeKeyDbl;
    decltype(&ffghadll) getHduaddrll;
    decltype(&ffcrim) createImg;
    decltype(&ffppr) writeImg;
    decltype(&ffhdr2str) headerText;
    decltype(&ffmkyj) modifyKeyLng;
    decltype(&fffree) freeMemory;
};

template <typename Function> void Resolve(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (function == nullptr)
        throw Exception(std::string("FITS: ") + KALVIR_CFITSIO_SONAME + " lacks " + name);
}

Cfitsio LoadCfitsio() {
    void* library = dlopen(KALVIR_CFITSIO_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        throw Exception(std::string("FITS: cannot load ") + KALVIR_CFITSIO_SONAME + ": " +
                        dlerror());
    Cfitsio c{};
    Resolve(library, "ffimem", c.createMemfile);
    Resolve(library, "ffflus", c.flushFile);
    Resolve(library, "ffclos", c.closeFile);
    Resolve(library, "ffgerr", c.getErrstatus);
    Resolve(library, "ffcmsg", c.clearErrmsg);
    Resolve(library, "ffpkys", c.writeKeyStr);
    Resolve(library, "ffpkyl", c.writeKeyLog);
    Resolve(library, "ffpkyj", c.writeKeyLng);
    Resolve(library, "ffpkyd", c.writeKeyDbl);
    Resolve(library, "ffghadll", c.getHduaddrll);
    Resolve(library, "ffcrim", c.createImg);
    Resolve(library, "ffppr", c.writeImg);
    Resolve(library, "ffhdr2str", c.headerText);
    Resolve(library, "ffmkyj", c.modifyKeyLng);
    Resolve(library, "fffree", c.freeMemory);
    return c; // the library stays loaded for the rest of the process
}

// The library, loaded on first use; a failure to load it is raised again on
// every use.
const Cfitsio& Fits() {
    static const Cfitsio library = LoadCfitsio();
    return library;
}

constexpr size_t kBlock = 2880;           // FITS files come in blocks of this many bytes
constexpr size_t kGrowth = kBlock * 1024; // memory added when the estimate falls short

void* Reallocate(void* memory, size_t bytes) {
    return std::realloc(memory, bytes);
}

[[noreturn]] void Fail(int status) {
    if (status == MEMORY_ALLOCATION)
        throw EOutOfMemory();
    char text[FLEN_STATUS] = {};
    Fits().getErrstatus(status, text);
    Fits().clearErrmsg();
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
        Fits().createMemfile(&file_, &buffer_, &size_, kGrowth, &Reallocate, &status);
        Check(status);
    }
    MemoryFits(const MemoryFits&) = delete;
    MemoryFits& operator=(const MemoryFits&) = delete;
    ~MemoryFits() {
        if (file_ != nullptr) {
            int status = 0;
            Fits().closeFile(file_, &status);
        }
        std::free(buffer_);
    }

    [[nodiscard]] fitsfile* File() const { return file_; }

    // Closes the file and returns its bytes: up to the end of its one data unit.
    std::vector<uint8_t> Finish() {
        int status = 0;
        LONGLONG headerStart = 0, dataStart = 0, dataEnd = 0;
        Fits().flushFile(file_, &status);
        Fits().getHduaddrll(file_, &headerStart, &dataStart, &dataEnd, &status);
        Fits().closeFile(file_, &status);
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
        Fits().writeKeyLog(file, keyword, *flag ? 1 : 0, comment, &status);
    else if (const auto* number = std::get_if<int64_t>(&card.value))
        Fits().writeKeyLng(file, keyword, *number, comment, &status);
    else if (const auto* real = std::get_if<double>(&card.value))
        Fits().writeKeyDbl(file, keyword, *real, -15, comment, &status); // 15 significant digits
    else
        Fits().writeKeyStr(file, keyword,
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
    Fits().createImg(fits.File(), FitsTypes<Pixel>::kImage, 2, axes, &status);
    for (const FitsCard& card : cards)
        WriteCard(fits.File(), card, status);
    Check(status);
}

size_t FileEstimate(int32_t width, int32_t height, size_t pixelBytes) {
    const size_t dataBytes = static_cast<size_t>(width) * static_cast<size_t>(height) * pixelBytes;
    return kBlock * 2 + (dataBytes + kBlock - 1) / kBlock * kBlock;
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
        Fits().writeImg(fits.File(), FitsTypes<Pixel>::kData, first, static_cast<LONGLONG>(width),
                        row.data(), &status);
    }
    Check(status);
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
                                      const std::vector<FitsImage>& images) {
    size_t estimate = 0;
    for (const FitsImage& image : images)
        estimate += FileEstimate(
            width, height, std::holds_alternative<std::span<const float>>(image.pixels) ? 4 : 1);
    MemoryFits fits(estimate);
    const auto fromBottom = [](int32_t r) { return r + 1; };
    for (const FitsImage& image : images) {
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

namespace {

// The header of width x height pixels of this type with the cards, as the
// file stores it: cfitsio formats it in a memory file, which is then told its
// image is empty, so that closing it writes no data.
template <FramePixel Pixel>
std::vector<uint8_t> HeaderBytes(int32_t width, int32_t height,
                                 const std::vector<FitsCard>& cards) {
    MemoryFits fits(kBlock * 2);
    CreateImage<Pixel>(fits, width, height, cards);
    int status = 0;
    char* text = nullptr;
    int keys = 0;
    Fits().headerText(fits.File(), 0, nullptr, 0, &text, &keys, &status);
    Check(status);
    const std::string cards80 = text; // ends with the END card
    Fits().freeMemory(text, &status);
    char empty[] = "&";
    Fits().modifyKeyLng(fits.File(), const_cast<char*>("NAXIS1"), 0, empty, &status);
    Fits().modifyKeyLng(fits.File(), const_cast<char*>("NAXIS2"), 0, empty, &status);
    Check(status);
    std::vector<uint8_t> header((cards80.size() + kBlock - 1) / kBlock * kBlock, ' ');
    std::copy(cards80.begin(), cards80.end(), header.begin());
    return header;
}

} // namespace

template <FramePixel Pixel>
FitsBandEncoder<Pixel>::FitsBandEncoder(int32_t width, int32_t height,
                                        const std::vector<FitsCard>& cards)
    : header_(HeaderBytes<Pixel>(width, height, cards)) {
    const size_t data = static_cast<size_t>(width) * static_cast<size_t>(height) * sizeof(Pixel);
    padding_.assign((kBlock - data % kBlock) % kBlock, 0);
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
