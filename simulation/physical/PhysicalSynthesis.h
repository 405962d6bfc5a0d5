// The physical camera model's frame: the size step and its refusal shared
// with the program's model, then the optics and the stars (the plan), then
// one exposure of them: expected electrons per pixel, photon noise, full
// well, read noise, gain, bias and the 16-bit converter.
#pragma once

#include "CameraChip.h"
#include "CosmicRays.h"
#include "PhysicalCamera.h"
#include "PhysicalStars.h"
#include "StarCatalog.h"

#include "simulation/shared/FrameBand.h"

#include <cstdint>
#include <span>
#include <vector>

// Where the stars' images stand during one part of the exposure, relative
// to where the frame's WCS puts them, and that part's share of the light.
struct TrailStep {
    double dx = 0; // image pixels
    double dy = 0;
    double share = 1;
};

struct PhysicalPlan {
    PhysicalOptics optics;
    std::vector<PhysicalStar> stars;
    bool fromCatalog = false;     // the stars are a catalogue's, not drawn
    std::vector<TrailStep> trail; // a tracking error's path; empty: the stars stand still
};

// The most cosmic-ray events one frame may expect.
inline constexpr double kMaxCosmicEvents = 1e6;

// The most stamp pixels (each star's square, summed) one frame may take: some
// ten seconds of work.
inline constexpr double kMaxStampPixels = 2e9;

// The plan's stars seen by a frame pointed at `frame`'s centre: each star's
// sky position through that frame's WCS; a star the projection cannot reach
// from there is left out. The trail is not carried over.
[[nodiscard]] PhysicalPlan RepointedPlan(const PhysicalPlan& plan, const PhysicalSettings& frame);

// The stamp pixels the plan's stars take (each star's square, summed): what
// their integration costs, each step of a trail a star of its share of the
// light.
[[nodiscard]] double StampPixels(const PhysicalPlan& plan);

// The largest side of a frame, in image pixels.
inline constexpr int32_t kMaxPhysicalSide = 16384;

// Converts the size and refuses it above kMaxPhysicalSide (ImageSizeFromTexts,
// SizeRefusal), then derives the optics and draws the stars, or, with a
// catalogue, takes those of its stars that reach the frame. Raises Exception
// for a refused size, a bad -P -D -F -S, a profile too narrow or too wide,
// more than kMaxPhysicalStars stars or more than kMaxStampPixels.
[[nodiscard]] PhysicalPlan PlanPhysical(const SimulationTexts& texts, int32_t binningFactor,
                                        const PhysicalSettings& settings,
                                        const StarCatalogText* catalog = nullptr);

// The frame in bands of kBandRows FITS rows from the bottom (the last may be
// shorter), each handed to the sink once, in no particular order, on the
// thread that made it, so the sink may be called from several threads at
// once: counts in ADU for uint16_t, expected electrons for float. Each band
// of counts has its own noise stream (the noise seed and the band's number);
// `threads` threads (0: DefaultWorkers()) take bands in turn, so the values
// do not depend on the thread count and the frame is never held whole here.
// The starlight of every band passes through the one Detector: the perfect
// chip, or `chip` when the camera has signatures, with the charge of the
// cosmic-ray `hits` (counts only) and the band's pixels of the column
// spilling (Bleeding), worked out before the first band unless the settings
// turn it off. Only a light frame receives the stars. Raises EOutOfMemory,
// and what the sink raises.
inline constexpr int32_t kBandRows = 64;
template <FramePixel Pixel>
void ExposePhysical(const PhysicalPlan& plan, const PhysicalSettings& settings, int32_t threads,
                    const FrameBandSink<Pixel>& sink, const CameraChip* chip = nullptr,
                    std::span<const CosmicHit> hits = {});
