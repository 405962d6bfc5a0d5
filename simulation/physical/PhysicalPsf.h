// A star's expected electrons per pixel: the Moffat profile of the frame
// integrated exactly over each pixel, whatever its width and wherever its
// centre falls, out to a stamp that leaves outside it less than a ten
// thousandth of the star's light. Nothing is rescaled: the stamp holds the
// light that falls on it.
#pragma once

#include "MoffatQuadrant.h"
#include "PhysicalCamera.h"
#include "PhysicalStars.h"

#include <cstdint>
#include <vector>

// Some rows of a star's pixels, rows from the bottom, in FITS pixel numbers.
struct StarStamp {
    int32_t left = 0;   // FITS column of values[0]
    int32_t bottom = 0; // FITS row of values[0]
    int32_t width = 0;
    int32_t height = 0;        // 0 when no row was asked for
    std::vector<float> values; // height x width electrons, row by row
};

// The fraction of a star's light its stamp may leave outside: below what a
// fit of a faint broad star could notice.
inline constexpr double kStampLightOutside = 1e-4;

class MoffatPsf {
public:
    explicit MoffatPsf(const PhysicalOptics& optics);

    // The stamp's half side for a star of `electrons`, a square around the
    // pixel holding its centre: out to where the profile falls below 0.05
    // electron per pixel and to where less than kStampLightOutside of the
    // light lies beyond, at least 1 and at most the quadrant table's reach
    // (12 alpha, beyond which the profile holds less than 2e-9 of the light).
    [[nodiscard]] int32_t Radius(double electrons) const;

    // The star's whole stamp, into `stamp` (reusing its memory).
    void Render(const PhysicalStar& star, StarStamp& stamp) const;

    // The stamp's rows from FITS row firstRow to lastRow (those it has).
    void Render(const PhysicalStar& star, int32_t firstRow, int32_t lastRow,
                StarStamp& stamp) const;

    // The stamp's columns from FITS column firstColumn to lastColumn (those
    // it has), all its rows: each pixel as the whole stamp has it.
    void RenderColumns(const PhysicalStar& star, int32_t firstColumn, int32_t lastColumn,
                       StarStamp& stamp) const;

private:
    void RenderPart(const PhysicalStar& star, int32_t firstColumn, int32_t lastColumn,
                    int32_t firstRow, int32_t lastRow, StarStamp& stamp) const;

    double alpha_ = 1;
    double peakDensity_ = 0; // the normalised profile at its centre, per square pixel
    double tailRadius_ = 0;  // pixels: kStampLightOutside of the light beyond
    int32_t maxRadius_ = 0;
    const MoffatQuadrant& quadrant_;
};
