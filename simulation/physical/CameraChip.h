// The camera's own signatures, the same in every frame it takes: the bias
// pattern (column structure and a gradient), the dark current of each pixel
// with its tail of warm and hot pixels, dead and hot columns, the pixel
// response non-uniformity and the optics' vignetting. All of it follows from
// the camera's seed alone, independent of the sky and of any one exposure,
// and is built once per run: a sequence of frames shares one chip.
#pragma once

#include "PhysicalCamera.h"

#include <cstdint>
#include <span>
#include <vector>

// The bad-pixel mask's flags.
enum DefectFlag : uint8_t {
    kHotPixel = 1,   // dark current at least kHotFactor times the typical pixel's
    kWarmPixel = 2,  // in the tail, below kHotFactor
    kDeadColumn = 4, // no response, no dark current
    kHotColumn = 8,  // kHotColumnFactor more dark current in every pixel of the column
};

// The tail of the dark current: a fraction of the pixels whose rate is the
// typical one times a Pareto number of index kTailIndex from kTailLowest,
// held at kTailHighest; from kHotFactor up a pixel counts as hot.
inline constexpr double kTailLowest = 2;
inline constexpr double kTailIndex = 1;
inline constexpr double kTailHighest = 2000;
inline constexpr double kHotFactor = 10;
// The log-normal spread of the typical pixels' dark current.
inline constexpr double kDarkSpread = 0.1;
// What a hot column adds to each of its pixels' dark current, in typical rates.
inline constexpr double kHotColumnFactor = 20;

class CameraChip {
public:
    // The chip of a frame of `size` image pixels. Raises EOutOfMemory.
    CameraChip(ImageSize size, const ChipSettings& settings);

    [[nodiscard]] int32_t Width() const { return width_; }
    [[nodiscard]] int32_t Height() const { return height_; }

    // Row `row` (FITS, from 1 at the bottom): each pixel's share of the light
    // that falls on it (response non-uniformity times vignetting), and its
    // dark current over the typical pixel's.
    [[nodiscard]] std::span<const float> Response(int32_t row) const { return Row(response_, row); }
    [[nodiscard]] std::span<const float> Dark(int32_t row) const { return Row(dark_, row); }

    // The bias of a pixel less the bias level, ADU (FITS column and row from 1).
    [[nodiscard]] double Bias(int32_t column, int32_t row) const {
        return biasColumns_[static_cast<size_t>(column - 1)] + gradientPerRow_ * (row - 1) -
               gradient_ / 2;
    }

    // The pixel's DefectFlag bits.
    [[nodiscard]] uint8_t Defects(int32_t column, int32_t row) const;

private:
    [[nodiscard]] std::span<const float> Row(const std::vector<float>& map, int32_t row) const {
        return std::span<const float>(map).subspan(static_cast<size_t>(row - 1) * width_, width_);
    }
    void DrawColumns(const ChipSettings& settings);
    void DrawPixels(const ChipSettings& settings);

    int32_t width_;
    int32_t height_;
    double gradient_;                // ADU, top row less bottom row
    double gradientPerRow_;          // ADU per row
    std::vector<float> biasColumns_; // ADU per column
    std::vector<uint8_t> columnFlags_;
    std::vector<float> response_; // FITS rows from the bottom
    std::vector<float> dark_;
};

// The vignetting's share of the light at FITS pixel (x, y): 1 - v (r / r_c)^2
// with r the distance from the frame's centre and r_c that of its corners.
[[nodiscard]] double Vignetting(ImageSize size, double vignetting, double x, double y);
