// The physical camera model's frame: the size step and its refusal shared
// with the program's model, then the optics and the stars (the plan), then
// one exposure of them: expected electrons per pixel, photon noise, full
// well, read noise, gain, bias and the 16-bit converter.
#pragma once

#include "PhysicalCamera.h"
#include "PhysicalStars.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

struct PhysicalPlan {
    PhysicalOptics optics;
    std::vector<PhysicalStar> stars;
};

// The most profile evaluations (stamp pixels times quadrature nodes) one
// frame may take: a few seconds of work.
inline constexpr double kMaxProfileEvaluations = 4e9;

// The largest side of a frame, in image pixels.
inline constexpr int32_t kMaxPhysicalSide = 4000;

// Converts the size and refuses it above kMaxPhysicalSide (ImageSizeFromTexts,
// SizeRefusal), then derives the optics and draws the stars. Raises Exception for a refused
// size, a bad -P -D -F -S, a profile too narrow or too wide, more than
// kMaxPhysicalStars stars or more than kMaxProfileEvaluations.
[[nodiscard]] PhysicalPlan PlanPhysical(const SimulationTexts& texts, int32_t binningFactor,
                                        const PhysicalSettings& settings);

struct PhysicalExposure {
    bool noiseless = false; // expected electrons instead of counts
    int32_t threads = 0;    // 0: DefaultWorkers(); the frame is the same for every count
};

// One band of a frame, rows from the top: `rows` rows from row `top`, as
// counts in ADU or, for a noiseless exposure, expected electrons.
struct PhysicalBand {
    int32_t top = 0;
    int32_t rows = 0;
    std::span<const uint16_t> counts;
    std::span<const float> expected;
};

// Receives each band of the frame once, in no particular order, one at a time.
using PhysicalBandSink = std::function<void(const PhysicalBand&)>;

// The frame in bands of kBandRows rows (the last may be shorter), each with
// its own noise stream (the noise seed and the band's number), made by
// `threads` threads taking bands in turn, so the values do not depend on the
// thread count and the frame is never held whole here. Raises EOutOfMemory,
// and what the sink raises.
inline constexpr int32_t kBandRows = 64;
void ExposePhysical(const PhysicalPlan& plan, const PhysicalSettings& settings,
                    const PhysicalExposure& exposure, const PhysicalBandSink& sink);

// The saturation level in ADU: the full well's count, at most 65535.
[[nodiscard]] double SaturationLevel(const PhysicalSettings& settings);

// Each star's expected electrons in its brightest pixel, in draw order.
[[nodiscard]] std::vector<double> StarPeaks(const PhysicalPlan& plan);
