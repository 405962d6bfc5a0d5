#include "Dib.h"

#include "Exceptions.h"
#include "PictureLimits.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace {

bool IsDibDepth(int bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Where pixel x of a row of 1, 4 or 8 bits lies: its byte, and the shift of
// its bits within that byte (the leftmost pixel in the high bits).
struct IndexPlace {
    std::size_t byte;
    unsigned shift;
};
IndexPlace PlaceOf(std::int32_t x, int bits) {
    const unsigned perByte = 8 / bits;
    return {static_cast<std::size_t>(x) / perByte, (perByte - 1 - x % perByte) * bits};
}

// Scales the bits of pixel under mask to 0..255 with rounding.
std::uint8_t Channel(std::uint32_t pixel, std::uint32_t mask) {
    if (mask == 0)
        return 0;
    const int shift = std::countr_zero(mask);
    const std::uint64_t top = mask >> shift;
    const std::uint64_t value = (pixel & mask) >> shift;
    return static_cast<std::uint8_t>((value * 255 + top / 2) / top);
}

std::uint32_t PixelAt(const std::uint8_t* row, std::int32_t x, int bits) {
    const std::uint8_t* p = row + x * (bits / 8);
    if (bits == 16)
        return p[0] | p[1] << 8;
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Zeroed memory of the size and kDibSlack more, released with free;
// EOutOfMemory when there is none.
std::shared_ptr<std::uint8_t> ZeroedPixels(std::size_t size) {
    auto* bytes = static_cast<std::uint8_t*>(std::calloc(size + kDibSlack, 1));
    if (bytes == nullptr)
        throw EOutOfMemory();
    try {
        return {bytes, [](std::uint8_t* p) { std::free(p); }};
    } catch (const std::bad_alloc&) { // the deleter has released bytes
        throw EOutOfMemory();
    }
}

} // namespace

std::size_t DibStride(std::int32_t width, int bitsPerPixel) {
    return (static_cast<std::size_t>(width) * bitsPerPixel + 31) / 32 * 4;
}

Dib::Dib(std::int32_t width, std::int32_t height, int bitsPerPixel)
    : width_(width), height_(height), bitsPerPixel_(bitsPerPixel) {
    if (width < 0 || height < 0 || !IsDibDepth(bitsPerPixel))
        throw std::invalid_argument("Dib: bad size or depth");
    if (!WithinPictureLimits(width, height))
        throw EOutOfMemory();
    stride_ = DibStride(width, bitsPerPixel);
    masks_ = DefaultMasks(bitsPerPixel);
    pixels_ = ZeroedPixels(stride_ * static_cast<std::size_t>(height));
}

void Dib::Unshare() {
    const std::size_t size = stride_ * static_cast<std::size_t>(height_);
    std::shared_ptr<std::uint8_t> own = ZeroedPixels(size);
    std::memcpy(own.get(), pixels_.get(), size);
    pixels_ = std::move(own);
}

bool operator==(const Dib& a, const Dib& b) {
    const std::size_t size = a.stride_ * static_cast<std::size_t>(a.height_);
    return a.width_ == b.width_ && a.height_ == b.height_ && a.bitsPerPixel_ == b.bitsPerPixel_ &&
           a.stride_ == b.stride_ && a.palette_ == b.palette_ && a.masks_ == b.masks_ &&
           (size == 0 || a.pixels_ == b.pixels_ ||
            std::memcmp(a.pixels_.get(), b.pixels_.get(), size) == 0);
}

unsigned Dib::Index(std::int32_t x, std::int32_t y) const {
    const IndexPlace at = PlaceOf(x, bitsPerPixel_);
    return (Row(y)[at.byte] >> at.shift) & ((1u << bitsPerPixel_) - 1);
}

void Dib::SetIndex(std::int32_t x, std::int32_t y, unsigned index) {
    const IndexPlace at = PlaceOf(x, bitsPerPixel_);
    const unsigned mask = ((1u << bitsPerPixel_) - 1) << at.shift;
    std::uint8_t& byte = Row(y)[at.byte];
    byte = static_cast<std::uint8_t>((byte & ~mask) | ((index << at.shift) & mask));
}

void Dib::SetPalette(std::vector<DibColor> palette) {
    const std::size_t most = bitsPerPixel_ <= 8 ? std::size_t{1} << bitsPerPixel_ : 0;
    if (palette.size() > most)
        palette.resize(most);
    palette_ = std::move(palette);
}

void Dib::SetMasks(DibMasks masks) {
    if (bitsPerPixel_ == 16 || bitsPerPixel_ == 32)
        masks_ = masks;
}

DibMasks Dib::DefaultMasks(int bitsPerPixel) {
    if (bitsPerPixel == 16)
        return {0x7C00, 0x03E0, 0x001F};
    if (bitsPerPixel == 32)
        return {0xFF0000, 0x00FF00, 0x0000FF};
    return {};
}

Dib Dib::ToBgr24() const {
    if (bitsPerPixel_ == 24)
        return *this;
    Dib out(width_, height_, 24);
    for (std::int32_t y = 0; y < height_; ++y)
        RowToBgr(y, 0, width_, out.Row(y));
    return out;
}

void Dib::RowToBgr(std::int32_t y, std::int32_t first, std::int32_t count,
                   std::uint8_t* bgr) const {
    const std::uint8_t* in = Row(y);
    if (bitsPerPixel_ == 24) {
        std::memcpy(bgr, in + 3 * static_cast<std::size_t>(first),
                    3 * static_cast<std::size_t>(count));
        return;
    }
    for (std::int32_t x = first; x < first + count; ++x, bgr += 3) {
        if (bitsPerPixel_ <= 8) {
            const unsigned index = Index(x, y);
            const DibColor c = index < palette_.size() ? palette_[index] : DibColor{};
            bgr[0] = c.blue, bgr[1] = c.green, bgr[2] = c.red;
        } else {
            const std::uint32_t pixel = PixelAt(in, x, bitsPerPixel_);
            bgr[0] = Channel(pixel, masks_.blue);
            bgr[1] = Channel(pixel, masks_.green);
            bgr[2] = Channel(pixel, masks_.red);
        }
    }
}
