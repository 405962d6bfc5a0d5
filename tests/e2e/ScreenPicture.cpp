#include "ScreenPicture.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace e2e {

void PrintTo(const Rect& rect, std::ostream* out) {
    *out << rect.width << " x " << rect.height << " at " << rect.x << ", " << rect.y;
}

// ImageMagick writes the picture as binary PPM: "P6", width, height and the
// largest value, separated by white space, one more white space character,
// then the rows of red, green and blue bytes.
ScreenPicture ScreenPicture::Load(const std::filesystem::path& picture) {
    const CommandResult ppm = RunCommand({"convert", picture.string(), "-depth", "8", "ppm:-"},
                                         CurrentEnvironment(), kToolTimeout);
    if (ppm.status != 0)
        throw std::runtime_error("cannot read " + picture.string() + ": " + ppm.err);
    std::istringstream header(ppm.out);
    std::string magic;
    int maxValue = 0;
    ScreenPicture result;
    header >> magic >> result.width_ >> result.height_ >> maxValue;
    if (!header || magic != "P6" || maxValue != 255)
        throw std::runtime_error("ImageMagick gave no 8-bit PPM for " + picture.string());
    const auto start = static_cast<std::size_t>(header.tellg()) + 1;
    const auto size = static_cast<std::size_t>(result.width_) * result.height_ * 3;
    if (ppm.out.size() < start + size)
        throw std::runtime_error("the PPM of " + picture.string() + " is cut short");
    result.rgb_.assign(ppm.out.begin() + static_cast<std::ptrdiff_t>(start),
                       ppm.out.begin() + static_cast<std::ptrdiff_t>(start + size));
    return result;
}

Rgb ScreenPicture::At(int x, int y) const {
    const std::size_t at = (static_cast<std::size_t>(y) * width_ + x) * 3;
    return {rgb_[at], rgb_[at + 1], rgb_[at + 2]};
}

template <class Matches> Rect ScreenPicture::ExtentWhere(Matches matches, Rect area) const {
    const int left = std::max(area.x, 0);
    const int top = std::max(area.y, 0);
    const int right = std::min(area.x + area.width, width_);
    const int bottom = std::min(area.y + area.height, height_);
    int minX = right, minY = bottom, maxX = left - 1, maxY = top - 1;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            if (!matches(At(x, y)))
                continue;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }
    if (maxX < minX)
        return {};
    return {minX, minY, maxX - minX + 1, maxY - minY + 1};
}

Rect ScreenPicture::Extent(Rgb colour, Rect area) const {
    return ExtentWhere([colour](Rgb pixel) { return pixel == colour; }, area);
}

Rect ScreenPicture::ExtentOtherThan(Rgb colour, Rect area) const {
    return ExtentWhere([colour](Rgb pixel) { return pixel != colour; }, area);
}

} // namespace e2e
