// What the readout shows of a FITS frame's pixel under the cursor: its
// position in the FITS convention, its value, and its sky position when the
// frame has world coordinates.
#pragma once

#include "platform/core/FitsImage.h"
#include "platform/core/FitsWcs.h"

#include <cstdint>
#include <optional>
#include <string>

// The pixel at column `column` and row `row` counted from the top-left of
// the picture as shown, 0-based: "x 12  y 34  値 1234.5  赤経 …  赤緯 …".
// FITS counts x from 1 at the left and y from 1 at the bottom.
[[nodiscard]] std::string FrameReadoutText(const FitsImage& image,
                                           const std::optional<FitsWcs>& wcs, std::int32_t column,
                                           std::int32_t row);
