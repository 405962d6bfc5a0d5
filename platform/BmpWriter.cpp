#include "BmpWriter.h"

#include "Exceptions.h"
#include "LittleEndian.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace {

constexpr std::uint32_t kHeadersSize = 14 + 40;
constexpr std::uint32_t kRgb = 0;
constexpr std::uint32_t kBitfields = 3;

} // namespace

std::vector<std::uint8_t> EncodeBmp(const Dib& picture) {
    if (picture.Empty())
        return {};
    const bool bitfields = picture.Masks() != Dib::DefaultMasks(picture.BitsPerPixel());
    // A count of 0 would mean a full palette: a picture without one gets a black one.
    std::vector<DibColor> palette = picture.Palette();
    if (picture.BitsPerPixel() <= 8 && palette.empty())
        palette.resize(std::size_t{1} << picture.BitsPerPixel());
    const auto paletteSize = static_cast<std::uint32_t>(palette.size());
    // The picture limits keep every size below 2^32.
    const std::uint32_t pixelsAt = kHeadersSize + (bitfields ? 12 : 0) + 4 * paletteSize;
    const auto imageSize = static_cast<std::uint32_t>(picture.Stride() * picture.Height());

    std::vector<std::uint8_t> out;
    try {
        out.reserve(pixelsAt + imageSize);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
    out.push_back('B');
    out.push_back('M');
    le::Put32(out, pixelsAt + imageSize);
    le::Put32(out, 0); // the two reserved words
    le::Put32(out, pixelsAt);

    le::Put32(out, 40);
    le::Put32(out, static_cast<std::uint32_t>(picture.Width()));
    le::Put32(out, static_cast<std::uint32_t>(picture.Height())); // positive: bottom-up
    le::Put16(out, 1);                                            // planes
    le::Put16(out, static_cast<std::uint32_t>(picture.BitsPerPixel()));
    le::Put32(out, bitfields ? kBitfields : kRgb);
    le::Put32(out, imageSize);
    le::Put32(out, 0); // horizontal and vertical density: not given
    le::Put32(out, 0);
    le::Put32(out, paletteSize);
    le::Put32(out, 0); // all colours important

    if (bitfields) {
        le::Put32(out, picture.Masks().red);
        le::Put32(out, picture.Masks().green);
        le::Put32(out, picture.Masks().blue);
    }
    for (const DibColor& c : palette) {
        out.insert(out.end(), {c.blue, c.green, c.red, 0});
    }
    for (std::int32_t y = picture.Height() - 1; y >= 0; --y)
        out.insert(out.end(), picture.Row(y), picture.Row(y) + picture.Stride());
    return out;
}

std::vector<std::uint8_t> EncodeBmp24(std::int32_t width, std::int32_t height,
                                      std::span<const std::uint8_t> rows, std::size_t stride) {
    Dib picture(width, height, 24);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    if (height > 0 && (stride < rowBytes || rows.size() < (height - 1) * stride + rowBytes))
        throw std::invalid_argument("EncodeBmp24: rows too short");
    for (std::int32_t y = 0; y < height; ++y)
        std::copy_n(rows.begin() + y * stride, rowBytes, picture.Row(y));
    return EncodeBmp(picture);
}
