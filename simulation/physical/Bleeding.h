// Blooming: the charge a star leaves above a pixel's full well does not stay
// there but spills along the pixel's column, up and down, into the next
// pixels that can hold it. The frame is made in bands, so the spilling is
// worked out once before the bands, from the noiseless charge of only the
// columns that overflow; each band then reads which of its pixels are full
// and what flowed into the others. Charge is conserved: what leaves a full
// pixel goes, half up and half down the column, into the nearest pixels
// with room, and only what runs off the frame's top or bottom is lost.
#pragma once

#include "PhysicalPsf.h"
#include "PhysicalSynthesis.h"

#include <cstdint>
#include <span>
#include <vector>

// One pixel of a band that the spilling changes.
struct BledPixel {
    uint32_t index = 0; // in the band: row from the band's first times width, plus column - 1
    bool full = false;  // it holds its full well, its own light and spill beyond that gone on
    float spill = 0;    // electrons that flowed in, when not full
};

class Bleeding {
public:
    // The spilling of the plan's frame, its stars drawn by `psf` (the plan's
    // profile), worked out on `workers` threads; the same for any number.
    // Nothing spills when the background alone fills the wells: then every
    // pixel is capped as it is.
    Bleeding(const PhysicalPlan& plan, const PhysicalSettings& settings, const MoffatPsf& psf,
             int32_t workers);

    // The changed pixels of band k (rows k kBandRows + 1 on), in band order.
    [[nodiscard]] std::span<const BledPixel> Band(int32_t band) const;

    // Whether the star of that index overfills a pixel: it gives the most
    // light to a pixel whose noiseless charge is above the full well.
    [[nodiscard]] bool Bleeds(size_t star) const { return bleeds_[star] != 0; }

private:
    std::vector<std::vector<BledPixel>> bands_;
    std::vector<uint8_t> bleeds_;
};
