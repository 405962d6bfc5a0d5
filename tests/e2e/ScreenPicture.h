// The pixels of a screenshot, for the checks that look at what the program
// shows: the colour at a place, and where on the picture a colour lies; and
// the screen read straight from the X server, for waits that must be quick.
#pragma once

#include "Desktop.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace e2e {

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const Rgb&) const = default;
};

// The grey that fills the frame's client area behind the document windows.
constexpr Rgb kFrameGrey{128, 128, 128};

// For test messages: "W x H at X, Y".
void PrintTo(const Rect& rect, std::ostream* out);

class ScreenPicture {
public:
    ScreenPicture() = default;
    // width x height pixels, rows top to bottom, three bytes (red, green,
    // blue) a pixel.
    ScreenPicture(int width, int height, std::vector<std::uint8_t> rgb);

    // Reads a picture file through ImageMagick; throws when it cannot.
    static ScreenPicture Load(const std::filesystem::path& picture);

    [[nodiscard]] int Width() const { return width_; }
    [[nodiscard]] int Height() const { return height_; }
    // 0 <= x < Width(), 0 <= y < Height().
    [[nodiscard]] Rgb At(int x, int y) const;

    // The smallest rectangle, in this picture's coordinates, that holds every
    // pixel of exactly this colour within `area`; 0 × 0 when there is none.
    [[nodiscard]] Rect Extent(Rgb colour, Rect area) const;
    [[nodiscard]] Rect Extent(Rgb colour) const { return Extent(colour, {0, 0, width_, height_}); }
    // The same for every pixel of another colour.
    [[nodiscard]] Rect ExtentOtherThan(Rgb colour, Rect area) const;

private:
    template <class Matches> [[nodiscard]] Rect ExtentWhere(Matches matches, Rect area) const;

    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> rgb_; // rows top to bottom, three bytes a pixel
};

// The screen of a display as it is at the moment, read through one
// connection to the X server: a small area in well under a millisecond.
class ScreenReader {
public:
    // Throws when the display cannot be opened.
    explicit ScreenReader(const std::string& display);
    ~ScreenReader();
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    // The area's pixels, clipped to the screen; throws when they cannot be read.
    [[nodiscard]] ScreenPicture Grab(Rect area);

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
};

} // namespace e2e
