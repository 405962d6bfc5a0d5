#include "CameraChip.h"

#include "PhysicalRandom.h"

#include "platform/core/Exceptions.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// The chip's streams of its seed: the columns, then one per row.
constexpr uint64_t kColumnStream = 0;
constexpr uint64_t kFirstRowStream = 1;

} // namespace

CameraChip::CameraChip(ImageSize size, const ChipSettings& settings)
    : width_(size.width), height_(size.height), gradient_(settings.biasGradient),
      gradientPerRow_(size.height > 1 ? settings.biasGradient / (size.height - 1) : 0) {
    try {
        DrawColumns(settings);
        DrawPixels(settings);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
}

// Each column's bias offset, then the bad columns: distinct columns drawn in
// turn, each dead or hot with even odds.
void CameraChip::DrawColumns(const ChipSettings& settings) {
    RandomStream random(settings.seed, kColumnStream);
    biasColumns_.resize(static_cast<size_t>(width_));
    for (float& offset : biasColumns_)
        offset = static_cast<float>(settings.biasColumns * random.Normal());
    columnFlags_.assign(static_cast<size_t>(width_), 0);
    const int32_t bad = std::min(settings.badColumns, width_);
    for (int32_t made = 0; made < bad;) {
        const auto column = static_cast<size_t>(random.Uniform() * width_);
        const uint8_t kind = random.Uniform() < 0.5 ? kDeadColumn : kHotColumn;
        if (columnFlags_[column] == 0) {
            columnFlags_[column] = kind;
            ++made;
        }
    }
}

// Row by row, each from its own stream: per pixel a normal number for the
// dark current's log-normal core, a uniform for the tail and, in the tail, a
// uniform for its Pareto factor, then a normal number for the response.
void CameraChip::DrawPixels(const ChipSettings& settings) {
    const size_t pixels = static_cast<size_t>(width_) * static_cast<size_t>(height_);
    response_.resize(pixels);
    dark_.resize(pixels);
    const ImageSize size{width_, height_};
    // A mean of 1 for the core: exp(s Z - s^2 / 2).
    const double coreShift = -kDarkSpread * kDarkSpread / 2;
    for (int32_t row = 1; row <= height_; ++row) {
        RandomStream random(settings.seed, kFirstRowStream + static_cast<uint64_t>(row - 1));
        const size_t start = static_cast<size_t>(row - 1) * static_cast<size_t>(width_);
        for (int32_t column = 1; column <= width_; ++column) {
            double dark = std::exp(kDarkSpread * random.Normal() + coreShift);
            if (random.Uniform() < settings.hotFraction)
                dark = std::min(kTailLowest * std::pow(random.OpenUniform(), -1 / kTailIndex),
                                kTailHighest);
            double response = std::max(0.0, 1 + settings.prnu * random.Normal()) *
                              Vignetting(size, settings.vignetting, column, row);
            const uint8_t flags = columnFlags_[static_cast<size_t>(column - 1)];
            if (flags == kDeadColumn)
                dark = response = 0;
            else if (flags == kHotColumn)
                dark += kHotColumnFactor;
            dark_[start + static_cast<size_t>(column - 1)] = static_cast<float>(dark);
            response_[start + static_cast<size_t>(column - 1)] = static_cast<float>(response);
        }
    }
}

uint8_t CameraChip::Defects(int32_t column, int32_t row) const {
    const uint8_t flags = columnFlags_[static_cast<size_t>(column - 1)];
    if (flags != 0)
        return flags;
    const float dark = Dark(row)[static_cast<size_t>(column - 1)];
    if (dark >= kHotFactor)
        return kHotPixel;
    return dark >= kTailLowest ? kWarmPixel : 0;
}

double Vignetting(ImageSize size, double vignetting, double x, double y) {
    const double cx = (size.width + 1) / 2.0, cy = (size.height + 1) / 2.0;
    const double corner = (cx - 1) * (cx - 1) + (cy - 1) * (cy - 1);
    if (corner == 0)
        return 1;
    const double r2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
    return 1 - vignetting * r2 / corner;
}
