// A star's expected electrons per pixel: the Moffat profile of the frame
// integrated over each pixel by Gauss-Legendre quadrature, then scaled so that
// the stamp holds exactly the star's electrons.
#pragma once

#include "PhysicalCamera.h"
#include "PhysicalStars.h"

#include <cstdint>
#include <vector>

// One star's pixels: a square of side 2 radius + 1 around the pixel holding
// its centre, rows from the bottom, in FITS pixel numbers.
struct StarStamp {
    int32_t left = 0;   // FITS column of values[0]
    int32_t bottom = 0; // FITS row of values[0]
    int32_t side = 0;
    std::vector<float> values; // side x side electrons, row by row
};

class MoffatPsf {
public:
    explicit MoffatPsf(const PhysicalOptics& optics);

    // The stamp's half side for a star of `electrons`: out to where the
    // profile falls below 0.05 electron per pixel, at least 2 FWHM and at most
    // 20 alpha.
    [[nodiscard]] int32_t Radius(double electrons) const;

    // The star's pixels, into `stamp` (reusing its memory).
    void Render(const PhysicalStar& star, StarStamp& stamp) const;

    // The Gauss-Legendre nodes per pixel side: more for narrow profiles.
    [[nodiscard]] int32_t Nodes() const { return static_cast<int32_t>(nodes_.size()); }

private:
    // (1 + s)^-beta at s = r^2 / alpha^2, linearly interpolated, from
    // at = s * kTableSteps. The table reaches the corners of the largest stamp.
    [[nodiscard]] double Profile(double at) const {
        const auto i = static_cast<size_t>(at);
        const double f = at - static_cast<double>(i);
        return table_[i] + f * (table_[i + 1] - table_[i]);
    }
    void SampleOffsets(double centre, int32_t first, int32_t side, std::vector<double>& out) const;

    static constexpr double kTableSteps = 512; // table entries per unit of s

    double alpha_ = 1;
    double fwhm_ = 1;
    double peakDensity_ = 0; // the normalised profile at its centre, per square pixel
    int32_t maxRadius_ = 0;
    std::vector<double> table_;
    std::vector<double> nodes_;   // in (-0.5, 0.5), pixel units
    std::vector<double> weights_; // summing to 1
};
