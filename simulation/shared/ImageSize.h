// The first step of both models: the picture's size in image (binned) pixels
// from the resolution texts and the binning factor, and the refusal of a size
// the model cannot make. Each model passes its own largest side.
#pragma once

#include "SimulationTexts.h"

#include <cstdint>
#include <optional>
#include <string>

// The picture's size in image (binned) pixels.
struct ImageSize {
    int32_t width = 0;
    int32_t height = 0;
};

// X and Y converted and divided by the binning factor as reals, truncated.
// Raises EConvertError for a text that is no whole number, EZeroDivide for a
// binning factor of 0 (EInvalidOp for a resolution of 0).
[[nodiscard]] ImageSize ImageSizeFromTexts(const SimulationTexts& texts, int32_t binningFactor);

// The message to show when the size cannot be synthesised: a side above
// maxSide, or a side of 0 or less. No value means the size passes.
[[nodiscard]] std::optional<std::string> SizeRefusal(ImageSize size, int32_t maxSide);
