#include "FrameReadout.h"

#include <cmath>
#include <cstdio>

namespace {

std::string ValueText(double value) {
    if (std::isnan(value))
        return "NaN";
    char text[32];
    if (value == std::trunc(value) && std::abs(value) < 1e15)
        std::snprintf(text, sizeof text, "%.0f", value);
    else
        std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

} // namespace

std::string FrameReadoutText(const FitsImage& image, const std::optional<FitsWcs>& wcs,
                             std::int32_t column, std::int32_t row) {
    const std::int32_t x = column + 1;
    const std::int32_t y = image.height - row;
    std::string text = "x " + std::to_string(x) + "  y " + std::to_string(y) + "  値 " +
                       ValueText(image.Value(column, y - 1));
    if (wcs) {
        const SkyPosition sky = wcs->Sky(x, y);
        text += "  赤経 " + RightAscensionText(sky.ra) + "  赤緯 " + DeclinationText(sky.dec);
    }
    return text;
}
