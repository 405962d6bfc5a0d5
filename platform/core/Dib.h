// A device-independent bitmap in memory: the pixels of a picture in one of the
// bit depths a BMP file can hold (1, 4, 8, 16, 24, 32), with its palette or
// channel masks, and the conversion to 24-bit rows for display.
//
// A copy shares the pixels with its original until either is written
// (through Row, SetIndex or a non-const access), so copies that mean
// independent pictures cost no memory while nobody changes them.
//
// Rows run top to bottom; each row holds its pixels packed as in a BMP file
// (1 and 4 bits: the leftmost pixel in the high bits of a byte; 16 and 32 bits:
// little-endian words; 24 bits: blue, green, red) and is padded to a multiple
// of 4 bytes. The row padding is kept as read, so a picture read from a file
// writes back the same row bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// One palette entry.
struct DibColor {
    std::uint8_t blue = 0, green = 0, red = 0;
    friend bool operator==(const DibColor&, const DibColor&) = default;
};

// Where red, green and blue lie in a 16- or 32-bit pixel. A mask need not be
// contiguous or disjoint from the others; a zero mask gives a channel of 0.
struct DibMasks {
    std::uint32_t red = 0, green = 0, blue = 0;
    friend bool operator==(const DibMasks&, const DibMasks&) = default;
};

class Dib {
public:
    // The empty picture: 0 × 0 pixels, 24 bits per pixel.
    Dib() = default;
    // A picture with every byte 0, no palette, and for 16 and 32 bits the
    // masks of the uncompressed BMP formats (5-5-5 and 8-8-8). A size beyond
    // the picture limits (PictureLimits.h), or memory that cannot be had,
    // raises EOutOfMemory; a negative size or another depth is a programming
    // error (std::invalid_argument).
    Dib(std::int32_t width, std::int32_t height, int bitsPerPixel);

    [[nodiscard]] std::int32_t Width() const { return width_; }
    [[nodiscard]] std::int32_t Height() const { return height_; }
    [[nodiscard]] int BitsPerPixel() const { return bitsPerPixel_; }
    [[nodiscard]] bool Empty() const { return width_ == 0 || height_ == 0; }
    // Bytes from one row to the next: a multiple of 4.
    [[nodiscard]] std::size_t Stride() const { return stride_; }

    // Row y, counted from the top, 0 <= y < Height(); kDibSlack bytes may be
    // read past the end of the last row. The writable row first
    // gives this picture pixels of its own when they are shared; raises
    // EOutOfMemory when that copy cannot be had.
    [[nodiscard]] std::uint8_t* Row(std::int32_t y) {
        if (pixels_.use_count() > 1)
            Unshare();
        return pixels_.get() + static_cast<std::size_t>(y) * stride_;
    }
    [[nodiscard]] const std::uint8_t* Row(std::int32_t y) const {
        return pixels_.get() + static_cast<std::size_t>(y) * stride_;
    }
    // Whether the two hold the very same pixel memory (a copy not yet written).
    [[nodiscard]] bool SharesPixelsWith(const Dib& other) const { return pixels_ == other.pixels_; }

    // Palette index of pixel (x, y) of a picture of 8 bits or fewer, and
    // setting it; both expect 0 <= x < Width(), 0 <= y < Height().
    [[nodiscard]] unsigned Index(std::int32_t x, std::int32_t y) const;
    void SetIndex(std::int32_t x, std::int32_t y, unsigned index);

    // The palette of a picture of 8 bits or fewer; empty for deeper ones. At
    // most 2^bits entries are kept. An index beyond the palette shows black.
    [[nodiscard]] const std::vector<DibColor>& Palette() const { return palette_; }
    void SetPalette(std::vector<DibColor> palette);

    // The channel masks of a 16- or 32-bit picture; all zero for other depths.
    [[nodiscard]] DibMasks Masks() const { return masks_; }
    // Ignored for depths other than 16 and 32.
    void SetMasks(DibMasks masks);
    // The masks a 16- or 32-bit BMP file without explicit masks implies.
    [[nodiscard]] static DibMasks DefaultMasks(int bitsPerPixel);

    // The picture as 24-bit blue, green, red rows (a copy when it is one).
    // Channels narrower than 8 bits are scaled with rounding (5 bits: 31 -> 255).
    [[nodiscard]] Dib ToBgr24() const;
    // Pixels first..first+count-1 of row y as blue, green, red triples, as
    // ToBgr24 would give them; bgr must hold 3 * count bytes.
    void RowToBgr(std::int32_t y, std::int32_t first, std::int32_t count, std::uint8_t* bgr) const;

    // Same size, depth, palette, masks and row bytes.
    friend bool operator==(const Dib& a, const Dib& b);

private:
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    int bitsPerPixel_ = 24;
    std::size_t stride_ = 0;
    std::vector<DibColor> palette_;
    DibMasks masks_;
    // Stride() * Height() bytes and kDibSlack more, from calloc: the pages of
    // a large picture are taken from the system only when first written.
    std::shared_ptr<std::uint8_t> pixels_;

    void Unshare();
};

// Bytes after a picture's last row that may be read (they are 0): a 24-bit
// pixel can be loaded as a 32-bit word anywhere in the picture.
inline constexpr std::size_t kDibSlack = 1;

// Bytes in a row of width pixels at the given depth, padded to 4 bytes.
[[nodiscard]] std::size_t DibStride(std::int32_t width, int bitsPerPixel);
