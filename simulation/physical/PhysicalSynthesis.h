// The physical camera model's frame: the size step and its refusal shared
// with the program's model, then the optics and the stars (the plan), then
// one exposure of them: expected electrons per pixel, photon noise, full
// well, read noise, gain, bias and the 16-bit converter.
#pragma once

#include "PhysicalCamera.h"
#include "PhysicalStars.h"

#include "simulation/shared/FrameBand.h"

#include <cstdint>
#include <vector>

struct PhysicalPlan {
    PhysicalOptics optics;
    std::vector<PhysicalStar> stars;
};

// The most stamp pixels (each star's square, summed) one frame may take: some
// ten seconds of work.
inline constexpr double kMaxStampPixels = 2e9;

// The largest side of a frame, in image pixels.
inline constexpr int32_t kMaxPhysicalSide = 16384;

// Converts the size and refuses it above kMaxPhysicalSide (ImageSizeFromTexts,
// SizeRefusal), then derives the optics and draws the stars. Raises Exception
// for a refused size, a bad -P -D -F -S, a profile too narrow or too wide,
// more than kMaxPhysicalStars stars or more than kMaxStampPixels.
[[nodiscard]] PhysicalPlan PlanPhysical(const SimulationTexts& texts, int32_t binningFactor,
                                        const PhysicalSettings& settings);

// The frame in bands of kBandRows FITS rows from the bottom (the last may be
// shorter), each handed to the sink once, in no particular order, on the
// thread that made it, so the sink may be called from several threads at
// once: counts in ADU for uint16_t, expected electrons for float. Each band
// of counts has its own noise stream (the noise seed and the band's number);
// `threads` threads (0: DefaultWorkers()) take bands in turn, so the values
// do not depend on the thread count and the frame is never held whole here.
// The starlight of every band passes through the one Detector. Raises
// EOutOfMemory, and what the sink raises.
inline constexpr int32_t kBandRows = 64;
template <FramePixel Pixel>
void ExposePhysical(const PhysicalPlan& plan, const PhysicalSettings& settings, int32_t threads,
                    const FrameBandSink<Pixel>& sink);

// Each star's expected electrons in its brightest pixel, in draw order.
[[nodiscard]] std::vector<double> StarPeaks(const PhysicalPlan& plan);
