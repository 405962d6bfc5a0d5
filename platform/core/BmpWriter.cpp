#include "BmpWriter.h"

#include "BmpFormat.h"
#include "Exceptions.h"
#include "LittleEndian.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace {

using namespace bmp;

// What the headers of a picture's file say.
struct BmpPlan {
    bool bitfields = false;
    std::vector<DibColor> palette;
    std::uint32_t pixelsAt = 0;
    std::uint32_t imageSize = 0;
};

BmpPlan PlanFor(const Dib& picture) {
    BmpPlan plan;
    plan.bitfields = picture.Masks() != Dib::DefaultMasks(picture.BitsPerPixel());
    // A count of 0 would mean a full palette: a picture without one gets a black one.
    plan.palette = picture.Palette();
    if (picture.BitsPerPixel() <= 8 && plan.palette.empty())
        plan.palette.resize(std::size_t{1} << picture.BitsPerPixel());
    // The picture limits keep every size below 2^32.
    plan.pixelsAt =
        static_cast<std::uint32_t>(kFileHeaderSize + kInfoHeaderSize +
                                   (plan.bitfields ? kMasksSize : 0) + 4 * plan.palette.size());
    plan.imageSize = static_cast<std::uint32_t>(picture.Stride() * picture.Height());
    return plan;
}

void PutHeaders(std::vector<std::uint8_t>& out, std::int32_t width, std::int32_t height,
                int bitsPerPixel, const BmpPlan& plan) {
    out.push_back('B');
    out.push_back('M');
    le::Put32(out, plan.pixelsAt + plan.imageSize);
    le::Put32(out, 0); // the two reserved words
    le::Put32(out, plan.pixelsAt);

    le::Put32(out, kInfoHeaderSize);
    le::Put32(out, static_cast<std::uint32_t>(width));
    le::Put32(out, static_cast<std::uint32_t>(height)); // positive: bottom-up
    le::Put16(out, 1);                                  // planes
    le::Put16(out, static_cast<std::uint32_t>(bitsPerPixel));
    le::Put32(out, plan.bitfields ? kBitfields : kRgb);
    le::Put32(out, plan.imageSize);
    le::Put32(out, 0); // horizontal and vertical density: not given
    le::Put32(out, 0);
    le::Put32(out, static_cast<std::uint32_t>(plan.palette.size()));
    le::Put32(out, 0); // all colours important
}

} // namespace

std::vector<std::uint8_t> EncodeBmp(const Dib& picture) {
    if (picture.Empty())
        return {};
    const BmpPlan plan = PlanFor(picture);
    std::vector<std::uint8_t> out;
    try {
        out.reserve(plan.pixelsAt + plan.imageSize);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
    PutHeaders(out, picture.Width(), picture.Height(), picture.BitsPerPixel(), plan);
    if (plan.bitfields) {
        le::Put32(out, picture.Masks().red);
        le::Put32(out, picture.Masks().green);
        le::Put32(out, picture.Masks().blue);
    }
    for (const DibColor& c : plan.palette)
        out.insert(out.end(), {c.blue, c.green, c.red, 0});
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

std::vector<std::uint8_t> Bmp24Headers(std::int32_t width, std::int32_t height) {
    BmpPlan plan;
    plan.pixelsAt = static_cast<std::uint32_t>(kFileHeaderSize + kInfoHeaderSize);
    plan.imageSize =
        static_cast<std::uint32_t>(DibStride(width, 24) * static_cast<std::size_t>(height));
    std::vector<std::uint8_t> out;
    PutHeaders(out, width, height, 24, plan);
    return out;
}
