// Reading the simulation settings for a synthesis: the picture size with its
// refusal, then the star count and the pixel scale. The dialog's texts are
// converted here, where they are used, in the order X, Y, M, D, F, P, S, so the
// first bad text in that order is the one reported.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The texts of the settings dialog's fields, as typed.
struct SimulationTexts {
    std::string x = "768";            // horizontal resolution, camera pixels
    std::string y = "512";            // vertical resolution, camera pixels
    std::string pixelSize = "9";      // P, micrometres
    std::string aperture = "200";     // D, millimetres
    std::string focalLength = "2000"; // F, millimetres
    std::string seeing = "2";         // S, seconds of arc
    std::string density = "1000";     // M, stars per million image pixels
};

// The picture's size in image (binned) pixels.
struct ImageSize {
    int32_t width = 0;
    int32_t height = 0;
};

// X and Y converted and divided by the binning factor as reals, truncated.
// A binning factor of 0 raises EZeroDivide (EInvalidOp for a resolution of 0).
[[nodiscard]] ImageSize ImageSizeFromTexts(const SimulationTexts& texts, int32_t binningFactor);

// The message to show when the size cannot be synthesised: a side above 4000,
// or a side of 0 or less. No value means the size passes.
[[nodiscard]] std::optional<std::string> SizeRefusal(ImageSize size);

// Everything the star loops need, derived from the settings.
struct StarPlan {
    ImageSize size;
    int32_t faintStars = 0;  // N
    int32_t brightStars = 0; // N div 20
    // Stored as doubles where they are computed.
    double aperture = 0;        // D, mm
    double focalLength = 0;     // F, mm
    double binnedPixelSize = 0; // PB, micrometres per image pixel
    double seeing = 0;          // S, seconds of arc
    double focalRatio = 0;      // F / D
    double seeingAngle = 0;     // radians, with 3.14 for pi
    double blurDiameter = 0;    // b, micrometres
    double pixelScale = 0;      // s = PB / b; the profile halves at 1/s pixels
};

// Converts M, D, F, P, S and derives the plan. Raises EConvertError for a bad
// text, EZeroDivide or EInvalidOp for an aperture of 0 (focal ratio) or a blur
// diameter of 0 (pixel scale), EOverflow for values beyond a double, and
// EInvalidOp when the star count falls outside 32 bits.
[[nodiscard]] StarPlan PlanStars(ImageSize size, const SimulationTexts& texts,
                                 int32_t binningFactor);
