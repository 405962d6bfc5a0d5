// The stars of a physical frame: how many, where and how bright, drawn from
// the star-field seed alone, so that one field can be exposed again and again
// with fresh noise.
#pragma once

#include "PhysicalCamera.h"

#include <cstdint>
#include <vector>

struct PhysicalStar {
    double x = 0; // FITS pixel coordinates: 1 is the centre of the first pixel
    double y = 0;
    double magnitude = 0;   // V
    double electrons = 0;   // expected over the exposure, on the whole plane
    int64_t catalogRow = 0; // the catalogue's data row from 1; 0 for a star drawn at random
    double ra = 0;          // degrees: the catalogue's, or where the frame's WCS puts x, y
    double dec = 0;
};

// The most stars one frame may hold.
inline constexpr int64_t kMaxPhysicalStars = 500000;

// density x area, rounded to the nearest whole number.
[[nodiscard]] int64_t PhysicalStarCount(const PhysicalOptics& optics,
                                        const PhysicalSettings& settings);

// In draw order, three uniform numbers each from stream 0 of the star seed:
// x and y uniform over the frame, the magnitude from the luminosity function
// N(< m) proportional to 10^(slope m) between the two limits (uniform in m
// for a slope of 0). The count must be at most kMaxPhysicalStars.
[[nodiscard]] std::vector<PhysicalStar> DrawPhysicalStars(const PhysicalOptics& optics,
                                                          const PhysicalSettings& settings);
