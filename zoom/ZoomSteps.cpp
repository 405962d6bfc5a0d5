#include "ZoomSteps.h"

#include <charconv>
#include <cmath>

namespace {

double Factor(int64_t exponent) {
    return std::pow(2.0, static_cast<double>(exponent));
}

// The step to `exponent`, computed in 64 bits so that no exponent or side can
// overflow before it is refused.
std::optional<ZoomStep> StepTo(PixelSize base, int64_t exponent) {
    if (exponent > kMaxZoomExponent)
        return std::nullopt;
    // Scaling by a power of two is exact, so truncation sees the true product.
    const double factor = Factor(exponent);
    const double width = std::trunc(base.width * factor);
    const double height = std::trunc(base.height * factor);
    if (width < 1 || height < 1 || width > kMaxDisplayedSide || height > kMaxDisplayedSide)
        return std::nullopt;
    const auto e = static_cast<int32_t>(exponent);
    return ZoomStep{e, {static_cast<int32_t>(width), static_cast<int32_t>(height)}, ZoomReadout(e)};
}

} // namespace

std::optional<ZoomStep> ZoomIn(PixelSize base, int32_t exponent) {
    return StepTo(base, int64_t{exponent} + 1);
}

std::optional<ZoomStep> ZoomOut(PixelSize base, int32_t exponent) {
    return StepTo(base, int64_t{exponent} - 1);
}

std::string ZoomReadout(int32_t exponent) {
    // Fixed notation of any double fits: at most 309 integer digits.
    char buffer[320];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, Factor(exponent) * 100,
                                      std::chars_format::fixed, 1);
    // "d.d" already has the field width of 2, so no padding is ever needed.
    return std::string(buffer, result.ptr) + "%";
}

int32_t ActivationExponent(int32_t displayedWidth, int32_t baseWidth) {
    if (displayedWidth < 1 || baseWidth < 1)
        return 0;
    const double ratio = static_cast<double>(displayedWidth) / baseWidth;
    const long double log2 = static_cast<long double>(std::log(ratio)) / std::log(2.0);
    // |log2| <= 31 for 32-bit widths, so the truncation always fits.
    return static_cast<int32_t>(
        std::trunc(displayedWidth >= baseWidth ? log2 + 0.5L : log2 - 0.5L));
}
