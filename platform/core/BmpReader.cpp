#include "BmpReader.h"

#include "BmpFormat.h"
#include "Exceptions.h"
#include "LittleEndian.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

namespace {

using namespace bmp;

[[noreturn]] void Refuse() {
    throw EInvalidGraphic("ビットマップイメージが不正です");
}

// What the headers say, checked against each other and against the file length.
struct BmpLayout {
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool topDown = false;
    int bits = 0;
    std::uint32_t compression = kRgb;
    DibMasks masks;
    std::size_t paletteAt = 0;
    std::size_t paletteEntries = 0;
    std::size_t paletteEntrySize = 4;
    std::size_t pixelsAt = 0;
};

// The start of a file read from a source: its bytes and the file's size as
// far as ReadBmp may use it (BmpBytesNeeded).
struct FileStart {
    std::vector<std::uint8_t> bytes;
    std::uint64_t size = 0;
};

// Bytes read from a source's start before the headers can be judged.
constexpr std::size_t kStartPiece = 65536;

bool Fits(std::span<const std::uint8_t> bytes, std::uint64_t at, std::uint64_t length) {
    return at <= bytes.size() && length <= bytes.size() - at;
}

std::size_t PaletteEntries(int bits, std::uint32_t colorsUsed) {
    if (bits > 8)
        return 0;
    const std::uint32_t full = 1u << bits;
    if (colorsUsed > 256)
        Refuse();
    return colorsUsed == 0 ? full : std::min(colorsUsed, full);
}

// The 12-byte header: 16-bit width 18, height 20, planes 22 and bits 24; no
// compression; a full palette of 3-byte entries.
void ReadCoreHeader(std::span<const std::uint8_t> bytes, BmpLayout& layout) {
    if (!Fits(bytes, kFileHeaderSize, kCoreHeaderSize))
        Refuse();
    layout.width = le::U16(bytes, 18);
    layout.height = le::U16(bytes, 20);
    if (le::U16(bytes, 22) != 1)
        Refuse();
    layout.bits = le::U16(bytes, 24);
    layout.paletteAt = kFileHeaderSize + kCoreHeaderSize;
    layout.paletteEntries = PaletteEntries(layout.bits, 0);
    layout.paletteEntrySize = 3;
}

// Headers of 40 bytes or more; the fields read here lie in the first 40, at
// these file offsets: width 18, height 22 (negative: top-down), planes 26,
// bits 28, compression 30, colours used 46.
void ReadInfoHeader(std::span<const std::uint8_t> bytes, std::uint32_t headerSize,
                    BmpLayout& layout) {
    if (!Fits(bytes, kFileHeaderSize, headerSize))
        Refuse();
    const auto width = static_cast<std::int32_t>(le::U32(bytes, 18));
    const auto height = static_cast<std::int32_t>(le::U32(bytes, 22));
    if (le::U16(bytes, 26) != 1 || height == INT32_MIN)
        Refuse();
    layout.width = width;
    layout.height = height < 0 ? -height : height;
    layout.topDown = height < 0;
    layout.bits = le::U16(bytes, 28);
    layout.compression = le::U32(bytes, 30);
    layout.paletteAt = kFileHeaderSize + headerSize;
    if (layout.compression == kBitfields) {
        const std::size_t masksAt =
            headerSize >= kHeaderWithMasks ? kFileHeaderSize + kInfoHeaderSize : layout.paletteAt;
        if (!Fits(bytes, masksAt, kMasksSize))
            Refuse();
        layout.masks = {le::U32(bytes, masksAt), le::U32(bytes, masksAt + 4),
                        le::U32(bytes, masksAt + 8)};
        if (headerSize < kHeaderWithMasks)
            layout.paletteAt += kMasksSize;
    }
    layout.paletteEntries = PaletteEntries(layout.bits, le::U32(bytes, 46));
}

bool DepthMatchesCompression(int bits, std::uint32_t compression) {
    switch (compression) {
    case kRgb:
        return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    case kRle8:
        return bits == 8;
    case kRle4:
        return bits == 4;
    case kBitfields:
        return bits == 16 || bits == 32;
    default:
        return false;
    }
}

bool RunLength(const BmpLayout& layout) {
    return layout.compression == kRle8 || layout.compression == kRle4;
}

// The headers lie in `bytes`, the file's start; `size` is the file's whole size.
BmpLayout ReadLayout(std::span<const std::uint8_t> bytes, std::uint64_t size,
                     std::uint64_t maxPixels) {
    if (!Fits(bytes, 0, kFileHeaderSize + 4) || bytes[0] != 'B' || bytes[1] != 'M')
        Refuse();
    BmpLayout layout;
    const std::uint32_t headerSize = le::U32(bytes, kFileHeaderSize);
    if (headerSize == kCoreHeaderSize)
        ReadCoreHeader(bytes, layout);
    else if (headerSize >= kInfoHeaderSize)
        ReadInfoHeader(bytes, headerSize, layout);
    else
        Refuse();
    if (!DepthMatchesCompression(layout.bits, layout.compression) ||
        (RunLength(layout) && layout.topDown) || layout.width <= 0 || layout.height <= 0 ||
        !WithinPictureLimits(layout.width, layout.height, maxPixels) ||
        !Fits(bytes, layout.paletteAt, layout.paletteEntries * layout.paletteEntrySize))
        Refuse();
    if (layout.compression != kBitfields)
        layout.masks = Dib::DefaultMasks(layout.bits);
    layout.pixelsAt = le::U32(bytes, 10);
    if (layout.pixelsAt > size)
        Refuse();
    return layout;
}

std::vector<DibColor> ReadPalette(std::span<const std::uint8_t> bytes, const BmpLayout& layout) {
    std::vector<DibColor> palette(layout.paletteEntries);
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const std::size_t at = layout.paletteAt + i * layout.paletteEntrySize;
        palette[i] = {bytes[at], bytes[at + 1], bytes[at + 2]};
    }
    return palette;
}

// Uncompressed pixel data, given piece by piece in the file's order, copied
// into the picture's rows: bottom-up, or top-down. Bytes past the last row
// are left out; rows the data does not reach stay 0.
class RowFiller {
public:
    RowFiller(bool topDown, Dib& dib)
        : dib_(dib), topDown_(topDown), total_(static_cast<std::uint64_t>(dib.Stride()) *
                                               static_cast<std::uint64_t>(dib.Height())) {}

    void Take(std::span<const std::uint8_t> piece) {
        const std::size_t stride = dib_.Stride();
        while (!piece.empty() && !Full()) {
            const auto row = static_cast<std::int32_t>(taken_ / stride);
            const std::size_t column = static_cast<std::size_t>(taken_ % stride);
            const std::size_t length = std::min(stride - column, piece.size());
            std::memcpy(dib_.Row(topDown_ ? row : dib_.Height() - 1 - row) + column, piece.data(),
                        length);
            piece = piece.subspan(length);
            taken_ += length;
        }
    }

    [[nodiscard]] bool Full() const { return taken_ >= total_; }

private:
    Dib& dib_;
    bool topDown_;
    std::uint64_t total_;
    std::uint64_t taken_ = 0;
};

// Run-length coded rows, bottom-up: pairs (count, index) give a run of count
// pixels; (0, 0) ends a row, (0, 1) ends the picture, (0, 2) is followed by a
// jump right and up, and (0, n > 2) by n literal pixels padded to 2 bytes.
// In 4-bit data each byte holds two pixels, high nibble first.
class RleDecoder {
public:
    RleDecoder(std::span<const std::uint8_t> data, Dib& dib)
        : data_(data), dib_(dib), fourBit_(dib.BitsPerPixel() == 4) {}

    void Run() {
        while (pos_ + 2 <= data_.size() && row_ < dib_.Height()) {
            const std::uint8_t count = data_[pos_];
            const std::uint8_t value = data_[pos_ + 1];
            pos_ += 2;
            if (count > 0)
                Repeat(count, value);
            else if (value == 0)
                x_ = 0, ++row_;
            else if (value == 1)
                return;
            else if (value == 2)
                Jump();
            else
                Literal(value);
        }
    }

private:
    void Put(unsigned index) {
        if (x_ >= dib_.Width() || row_ >= dib_.Height())
            Refuse();
        dib_.SetIndex(static_cast<std::int32_t>(x_), dib_.Height() - 1 - row_, index);
        ++x_;
    }

    unsigned Nibble(std::uint8_t byte, unsigned i) const {
        return i % 2 == 0 ? byte >> 4 : byte & 15;
    }

    // A run is written straight into the row: a few bytes of a file can
    // ask for millions of pixels, so no per-pixel call.
    void Repeat(unsigned count, std::uint8_t value) {
        if (x_ + count > dib_.Width() || row_ >= dib_.Height())
            Refuse();
        std::uint8_t* row = dib_.Row(dib_.Height() - 1 - row_);
        if (!fourBit_) {
            std::memset(row + x_, value, count);
            x_ += count;
            return;
        }
        for (unsigned i = 0; i < count; ++i, ++x_) {
            std::uint8_t& byte = row[x_ / 2];
            const unsigned nibble = Nibble(value, i);
            byte = static_cast<std::uint8_t>(x_ % 2 == 0 ? (byte & 0x0F) | nibble << 4
                                                         : (byte & 0xF0) | nibble);
        }
    }

    void Jump() {
        if (pos_ + 2 > data_.size()) {
            pos_ = data_.size();
            return;
        }
        x_ += data_[pos_];
        row_ += data_[pos_ + 1];
        pos_ += 2;
        if (x_ > dib_.Width() || row_ > dib_.Height())
            Refuse();
    }

    void Literal(unsigned count) {
        const std::size_t length = fourBit_ ? (count + 1) / 2 : count;
        for (unsigned i = 0; i < count; ++i) {
            const std::size_t at = pos_ + (fourBit_ ? i / 2 : i);
            if (at >= data_.size())
                break;
            Put(fourBit_ ? Nibble(data_[at], i) : data_[at]);
        }
        pos_ = std::min(data_.size(), pos_ + length + length % 2);
    }

    std::span<const std::uint8_t> data_;
    Dib& dib_;
    bool fourBit_;
    std::size_t pos_ = 0;
    std::int64_t x_ = 0;
    std::int32_t row_ = 0; // counted from the bottom
};

// Fills the palette with black up to 2^bits entries when a pixel points past it.
void CoverAllIndices(Dib& dib) {
    const std::size_t entries = dib.Palette().size();
    if (entries >= std::size_t{1} << dib.BitsPerPixel())
        return;
    for (std::int32_t y = 0; y < dib.Height(); ++y) {
        for (std::int32_t x = 0; x < dib.Width(); ++x) {
            if (dib.Index(x, y) >= entries) {
                std::vector<DibColor> palette = dib.Palette();
                palette.resize(std::size_t{1} << dib.BitsPerPixel());
                dib.SetPalette(std::move(palette));
                return;
            }
        }
    }
}

// How far the headers, masks and palette can reach, judged from the header
// size in the file's first 18 bytes.
std::uint64_t HeadersEnd(std::span<const std::uint8_t> start) {
    return kFileHeaderSize + std::uint64_t{le::U32(start, kFileHeaderSize)} + kMasksSize + 256 * 4;
}

// Appends the source's next bytes until the start holds `length` bytes or the
// source ends; at its end, the file is as long as what was read.
void ReadOn(ByteSource& source, FileStart& start, std::uint64_t length) {
    const std::size_t old = start.bytes.size();
    if (length <= old)
        return;
    start.bytes.resize(static_cast<std::size_t>(length));
    const std::size_t n = source.Read(std::span(start.bytes).subspan(old));
    start.bytes.resize(old + n);
    if (start.bytes.size() < length)
        start.size = start.bytes.size();
}

// The file's start, read as ReadFileBytes(path, BmpBytesNeeded) reads,
// as far as its headers and palette reach.
FileStart ReadStart(ByteSource& source) {
    FileStart start;
    start.size = source.Size();
    ReadOn(source, start, std::min<std::uint64_t>(start.size, kStartPiece));
    // Fewer bytes than a header needs are the whole file.
    start.size = std::min(start.size, BmpBytesNeeded(start.bytes).value_or(start.size));
    start.bytes.resize(
        static_cast<std::size_t>(std::min<std::uint64_t>(start.bytes.size(), start.size)));
    if (start.bytes.size() >= kFileHeaderSize + 4)
        ReadOn(source, start, std::min(start.size, HeadersEnd(start.bytes)));
    return start;
}

// Pulls the pixel data into the rows: what the start holds of it, then
// pieces from the source, passing over any bytes before it.
void PullRows(ByteSource& source, const FileStart& start, const BmpLayout& layout, Dib& dib) {
    RowFiller rows(layout.topDown, dib);
    const std::span<const std::uint8_t> held(start.bytes);
    rows.Take(held.subspan(std::min(layout.pixelsAt, held.size())));
    std::uint64_t at = held.size();
    std::vector<std::uint8_t> piece(
        static_cast<std::size_t>(std::min<std::uint64_t>(kBmpReadPiece, start.size - at)));
    while (at < start.size && !rows.Full()) {
        const std::size_t n = source.Read(std::span(piece).first(
            static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), start.size - at))));
        if (n == 0)
            return;
        const std::uint64_t before = layout.pixelsAt > at ? layout.pixelsAt - at : 0;
        rows.Take(std::span(piece).first(n).subspan(
            static_cast<std::size_t>(std::min<std::uint64_t>(before, n))));
        at += n;
    }
}

Dib NewPicture(const BmpLayout& layout) {
    Dib dib(layout.width, layout.height, layout.bits);
    dib.SetMasks(layout.masks);
    return dib;
}

void AddPalette(std::span<const std::uint8_t> bytes, const BmpLayout& layout, Dib& dib) {
    if (layout.bits > 8)
        return;
    dib.SetPalette(ReadPalette(bytes, layout));
    CoverAllIndices(dib);
}

Dib ReadFromSource(ByteSource& source, std::uint64_t maxPixels) {
    FileStart start = ReadStart(source);
    if (start.bytes.empty())
        return Dib();
    const BmpLayout layout = ReadLayout(start.bytes, start.size, maxPixels);
    if (RunLength(layout)) {
        ReadOn(source, start, start.size);
        return ReadBmp(start.bytes, maxPixels);
    }
    Dib dib = NewPicture(layout);
    PullRows(source, start, layout, dib);
    AddPalette(start.bytes, layout, dib);
    return dib;
}

} // namespace

Dib ReadBmp(std::span<const std::uint8_t> bytes, std::uint64_t maxPixels) {
    if (bytes.empty())
        return Dib();
    const BmpLayout layout = ReadLayout(bytes, bytes.size(), maxPixels);
    Dib dib = NewPicture(layout);
    const std::span<const std::uint8_t> data = bytes.subspan(layout.pixelsAt);
    if (RunLength(layout))
        RleDecoder(data, dib).Run();
    else
        RowFiller(layout.topDown, dib).Take(data);
    AddPalette(bytes, layout, dib);
    return dib;
}

Dib ReadBmp(ByteSource& source, std::uint64_t maxPixels) {
    return WithMemoryAsException([&] { return ReadFromSource(source, maxPixels); });
}

std::optional<std::uint64_t> BmpBytesNeeded(std::span<const std::uint8_t> start) {
    if (start.size() < kFileHeaderSize + 4)
        return std::nullopt;
    const std::uint32_t headerSize = le::U32(start, kFileHeaderSize);
    const bool core = headerSize == kCoreHeaderSize;
    if (start[0] != 'B' || start[1] != 'M' || (!core && headerSize < kInfoHeaderSize))
        return start.size();
    if (start.size() < kFileHeaderSize + (core ? kCoreHeaderSize : kInfoHeaderSize))
        return std::nullopt;
    const std::int64_t width =
        core ? le::U16(start, 18) : static_cast<std::int32_t>(le::U32(start, 18));
    const std::int64_t height =
        core ? le::U16(start, 20)
             : std::abs(std::int64_t{static_cast<std::int32_t>(le::U32(start, 22))});
    const std::uint64_t bits = le::U16(start, core ? 24 : 28);
    const std::uint32_t compression = core ? kRgb : le::U32(start, 30);
    std::uint64_t pixelBytes = 0;
    if (width > 0 && WithinPictureLimits(width, height))
        pixelBytes =
            compression == kRle8 || compression == kRle4
                ? static_cast<std::uint64_t>(height) * (2 * static_cast<std::uint64_t>(width) + 2) +
                      2
                : static_cast<std::uint64_t>(height) *
                      ((static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4);
    return std::max(HeadersEnd(start), std::uint64_t{le::U32(start, 10)} + pixelBytes);
}
