// Cosmic rays: the charge that particles crossing the chip leave in its
// pixels during one exposure. Each event is a muon through the depleted
// silicon at a random point, zenith angle and azimuth; its track's charge
// falls in the pixels under it. The events of a frame follow from its noise
// seed alone, so a frame and its truth mask agree and repeat.
#pragma once

#include "PhysicalCamera.h"

#include <cstdint>
#include <span>
#include <vector>

// The charge one frame's events leave in one pixel.
struct CosmicHit {
    int32_t row = 0;    // FITS, from 1 at the bottom
    int32_t column = 0; // FITS, from 1 at the left
    float electrons = 0;
};

// Depth of the depleted silicon a track crosses, micrometres.
inline constexpr double kDepletedDepth = 15;
// Electron-hole pairs per micrometre of a minimum-ionising particle's path
// in silicon at its most probable energy loss.
inline constexpr double kPairsPerMicrometre = 80;
// The steepest track: its length in the plane is at most this many times
// the depth (a zenith angle of 88.9 degrees).
inline constexpr double kMaxTanZenith = 50;

struct CosmicRays {
    int64_t events = 0;
    std::vector<CosmicHit> hits; // one per pixel hit, by row, then column
};

// The events of one exposure of `seconds` at `rate` events per cm^2 per
// second on the frame's chip (binned pixels of optics.pixelSize
// micrometres), from the noise seed's stream 0, which no band's noise uses.
[[nodiscard]] CosmicRays DrawCosmicRays(const PhysicalOptics& optics, double rate, double seconds,
                                        uint64_t noiseSeed);

// The hits in rows first .. first + rows - 1, from a list ordered by row.
[[nodiscard]] std::span<const CosmicHit> HitsInRows(std::span<const CosmicHit> hits, int32_t first,
                                                    int32_t rows);
