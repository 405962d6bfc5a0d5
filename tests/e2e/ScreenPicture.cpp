#include "ScreenPicture.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace e2e {

ScreenPicture::ScreenPicture(int width, int height, std::vector<std::uint8_t> rgb)
    : width_(width), height_(height), rgb_(std::move(rgb)) {}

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

struct ScreenReader::Connection {
    xcb_connection_t* x = nullptr;
    xcb_window_t root = 0;
};

ScreenReader::ScreenReader(const std::string& display)
    : connection_(std::make_unique<Connection>()) {
    connection_->x = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(connection_->x)) {
        xcb_disconnect(connection_->x);
        throw std::runtime_error("cannot open display " + display);
    }
    connection_->root = xcb_setup_roots_iterator(xcb_get_setup(connection_->x)).data->root;
}

ScreenReader::~ScreenReader() {
    xcb_disconnect(connection_->x);
}

// The screen of the tests' server has 24 bits of depth in pixels of 32 bits:
// blue, green, red and a pad byte.
ScreenPicture ScreenReader::Grab(Rect area) {
    const int left = std::max(area.x, 0), top = std::max(area.y, 0);
    const int width = std::min(area.x + area.width, kScreenWidth) - left;
    const int height = std::min(area.y + area.height, kScreenHeight) - top;
    if (width <= 0 || height <= 0)
        return {};
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        connection_->x,
        xcb_get_image(connection_->x, XCB_IMAGE_FORMAT_Z_PIXMAP, connection_->root,
                      static_cast<int16_t>(left), static_cast<int16_t>(top),
                      static_cast<uint16_t>(width), static_cast<uint16_t>(height), ~0u),
        nullptr);
    if (reply == nullptr)
        throw std::runtime_error("cannot read the screen");
    const std::uint8_t* data = xcb_get_image_data(reply);
    const auto pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const bool whole = xcb_get_image_data_length(reply) == static_cast<int>(pixels * 4);
    std::vector<std::uint8_t> rgb(whole ? pixels * 3 : 0);
    for (std::size_t i = 0; whole && i < pixels; ++i) {
        rgb[i * 3] = data[i * 4 + 2];
        rgb[i * 3 + 1] = data[i * 4 + 1];
        rgb[i * 3 + 2] = data[i * 4];
    }
    std::free(reply);
    if (!whole)
        throw std::runtime_error("the screen's pixels are not of 32 bits");
    return ScreenPicture(width, height, std::move(rgb));
}

} // namespace e2e
