// Reading the simulation settings for a synthesis of the program's model:
// after the size (ImageSizeFromTexts), the star count and the pixel scale.
// The dialog's texts are converted where they are used, in the order X, Y,
// M, D, F, P, S, so the first bad text in that order is the one reported.
#pragma once

#include "simulation/shared/ImageSize.h"
#include "simulation/shared/SimulationTexts.h"

#include <cstdint>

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
