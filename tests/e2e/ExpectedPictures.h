// The pictures the scenarios expect, made with the program's own pure core
// rather than through its windows: the first star field of a run and the BMP
// file the save command writes of it, and flat pictures to open and zoom.
#pragma once

#include "ScreenPicture.h"

#include "simulation/kalvir/GreyPicture.h"
#include "simulation/kalvir/StarPlan.h"

#include <cstdint>
#include <string>

namespace e2e {

// The background level of a star field: every pixel without starlight.
constexpr Rgb kSkyGrey{30, 30, 30};

// The star field that the star command draws first after a start, from the
// settings dialog's texts and the binning factor.
[[nodiscard]] GreyPicture FirstStarField(const SimulationTexts& texts, int32_t binningFactor);

// The bytes of a 24-bit BMP file of the picture, every channel of a pixel
// equal to its grey level: what the save command writes of a star field.
[[nodiscard]] std::string BmpOf(const GreyPicture& grey);

// A 24-bit BMP file of one colour.
[[nodiscard]] std::string FlatBmp(int32_t width, int32_t height, Rgb colour);

// How many pixels of the grey picture differ from the screenshot's pixels in
// `where`, which must have the picture's size.
[[nodiscard]] int DifferingPixels(const ScreenPicture& screen, Rect where, const GreyPicture& grey);

} // namespace e2e
