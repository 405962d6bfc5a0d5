#include "DisplayStretch.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr double kAsinhSoftening = 0.1;
constexpr double kLogExponent = 1000;
// t is quantised to this many steps before the curve: fine enough that one
// step moves the steepest curve (the logarithm near black) by under one grey
// level.
constexpr int kCurveSteps = 65535;

double Curve(StretchCurve curve, double t) {
    switch (curve) {
    case StretchCurve::Linear:
        return t;
    case StretchCurve::Logarithmic:
        return std::log10(1 + kLogExponent * t) / std::log10(1 + kLogExponent);
    case StretchCurve::Asinh:
        return std::asinh(t / kAsinhSoftening) / std::asinh(1 / kAsinhSoftening);
    }
    return t;
}

std::vector<std::uint8_t> GreyTable(StretchCurve curve) {
    std::vector<std::uint8_t> table(kCurveSteps + 1);
    for (int i = 0; i <= kCurveSteps; ++i)
        table[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(
            std::lround(255 * std::clamp(Curve(curve, double(i) / kCurveSteps), 0.0, 1.0)));
    return table;
}

// Calls f(value) for the finite values of an even sample of the image.
template <typename F> void ForSample(const FitsImage& image, std::size_t limit, F&& f) {
    std::visit(
        [&](const auto& stored) {
            const std::size_t step = std::max<std::size_t>(1, stored.size() / limit);
            for (std::size_t i = 0; i < stored.size(); i += step) {
                const double value = static_cast<double>(stored[i]) * image.bscale + image.bzero;
                if (std::isfinite(value))
                    f(value);
            }
        },
        image.stored);
}

} // namespace

DisplayStretch AutoStretch(const FitsImage& image) {
    std::vector<double> sample;
    ForSample(image, kStretchSample, [&](double v) { sample.push_back(v); });
    DisplayStretch stretch;
    if (sample.empty()) {
        stretch.black = 0;
        stretch.white = 1;
        return stretch;
    }
    auto at = [&](double fraction) {
        const auto n = static_cast<std::ptrdiff_t>(fraction * double(sample.size() - 1));
        std::nth_element(sample.begin(), sample.begin() + n, sample.end());
        return sample[static_cast<std::size_t>(n)];
    };
    stretch.black = at(0.005);
    stretch.white = at(0.999);
    if (!(stretch.white > stretch.black))
        stretch.white = stretch.black + 1;
    return stretch;
}

ValueRange FiniteRange(const FitsImage& image) {
    bool any = false;
    ValueRange range;
    ForSample(image, SIZE_MAX, [&](double v) {
        range.low = any ? std::min(range.low, v) : v;
        range.high = any ? std::max(range.high, v) : v;
        any = true;
    });
    return range;
}

std::vector<std::uint64_t> Histogram(const FitsImage& image, ValueRange range, int bins) {
    std::vector<std::uint64_t> counts(static_cast<std::size_t>(std::max(bins, 1)));
    const double width = range.high > range.low ? range.high - range.low : 1;
    const double last = double(counts.size() - 1);
    ForSample(image, SIZE_MAX, [&](double v) {
        const double bin = std::clamp((v - range.low) / width * double(counts.size()), 0.0, last);
        ++counts[static_cast<std::size_t>(bin)];
    });
    return counts;
}

Dib ShownGrey(const FitsImage& image, const DisplayStretch& stretch) {
    Dib grey(image.width, image.height, 8);
    std::vector<DibColor> palette(256);
    for (int i = 0; i < 256; ++i) {
        const auto level = static_cast<std::uint8_t>(i);
        palette[static_cast<std::size_t>(i)] = {level, level, level};
    }
    grey.SetPalette(std::move(palette));
    const std::vector<std::uint8_t> table = GreyTable(stretch.curve);
    const double scale = kCurveSteps / (stretch.white - stretch.black);
    std::visit(
        [&](const auto& stored) {
            const auto width = static_cast<std::size_t>(image.width);
            for (std::int32_t y = 0; y < image.height; ++y) {
                const auto* in = stored.data() + static_cast<std::size_t>(y) * width;
                std::uint8_t* out = grey.Row(image.height - 1 - y);
                for (std::size_t x = 0; x < width; ++x) {
                    const double value = static_cast<double>(in[x]) * image.bscale + image.bzero;
                    const double step = (value - stretch.black) * scale;
                    // NaN fails both comparisons and shows black.
                    out[x] = step >= 0 ? table[step < kCurveSteps ? static_cast<std::size_t>(step)
                                                                  : kCurveSteps]
                                       : 0;
                }
            }
        },
        image.stored);
    return grey;
}
