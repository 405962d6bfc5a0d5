// Zoom arithmetic without any window: the displayed size for a zoom exponent
// e (scale 2^e of the zoom base), the limits of zoom in and zoom out, and the
// percentage text of the zoom box.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Zoom in stops at 2^3 = 800 percent.
inline constexpr int32_t kMaxZoomExponent = 3;

// Zoom in also stops before a displayed side would pass the largest side a
// window-system widget can take (2^24 - 1 pixels).
inline constexpr int32_t kMaxDisplayedSide = 16777215;

struct PixelSize {
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const PixelSize&) const = default;
};

// The state after one press of "+" or "-".
struct ZoomStep {
    int32_t exponent = 0; // the new zoom exponent
    PixelSize size;       // the new displayed size: each side trunc(base side * 2^exponent)
    std::string readout;  // the new zoom box text
};

// One step up from `exponent`, or nothing when refused: the exponent would
// pass kMaxZoomExponent, a displayed side would pass kMaxDisplayedSide, or a
// side of the base is below 1 pixel.
[[nodiscard]] std::optional<ZoomStep> ZoomIn(PixelSize base, int32_t exponent);

// One step down from `exponent`, or nothing when refused: a displayed side
// would fall below 1 pixel (so a side of the base below 1 pixel refuses too).
[[nodiscard]] std::optional<ZoomStep> ZoomOut(PixelSize base, int32_t exponent);

// The zoom box text for the scale 2^exponent: the percentage with one decimal
// as C's "%2.1lf%%" writes it (an exact tie goes to the even digit: 6.25 ->
// "6.2%"), always with a point.
[[nodiscard]] std::string ZoomReadout(int32_t exponent);

// The exponent shown when a document window becomes active, from its displayed
// width and its base width: log2 of their ratio rounded to the nearest integer,
// halves away from zero. A width below 1 pixel gives 0: zoom never makes one,
// so it can only be an unzoomed window with an empty base.
[[nodiscard]] int32_t ActivationExponent(int32_t displayedWidth, int32_t baseWidth);
