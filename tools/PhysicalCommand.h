// kalvir-synth --model physical: the frame as 16-bit FITS counts (or, with
// --noiseless, 32-bit float electrons) with the camera's keywords and a TAN
// world coordinate system, or an 8-bit BMP or JPEG preview, and the list of
// stars with what each should measure.
#pragma once

#include "FitsEncoder.h"
#include "SynthOptions.h"

#include "simulation/kalvir/GreyPicture.h"
#include "simulation/physical/PhysicalSynthesis.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

// What a frame takes beyond its plan: the camera's chip (none: a perfect
// one) and the frame's cosmic rays (none for a frame without).
struct FrameChip {
    const CameraChip* chip = nullptr;
    const CosmicRays* cosmic = nullptr;
};

// The plan of the options' settings, each refusal of the model raised as a
// UsageError.
[[nodiscard]] PhysicalPlan PlanPhysicalModel(const SynthOptions& options);

// The header cards of a physical frame, WCS included.
[[nodiscard]] std::vector<FitsCard> PhysicalFitsCards(const SynthOptions& options,
                                                      const PhysicalPlan& plan,
                                                      const FrameChip& chip = {});

// One exposure of the plan held whole: counts in ADU for uint16_t, expected
// electrons for float (--noiseless), FITS rows from the bottom, each row
// plan.optics.size.width pixels long.
template <FramePixel Pixel>
[[nodiscard]] std::vector<Pixel>
PhysicalFrame(const SynthOptions& options, const PhysicalPlan& plan, const FrameChip& chip = {});

// Told the rows of each band of a FITS frame once the band is made, from
// the thread that made it, one band at a time; what it raises stops the
// frame and is raised on.
using BandsDone = std::function<void(int32_t rows)>;

// The picture file's bytes in the options' format: one exposure of the plan,
// held whole in memory (for the program, which shows them).
[[nodiscard]] std::vector<uint8_t> PhysicalPictureBytes(const SynthOptions& options,
                                                        const PhysicalPlan& plan,
                                                        const FrameChip& chip = {},
                                                        const BandsDone& bandDone = {});

// The picture bytes of the one frame kalvir-synth writes for the options
// (without --count): the same plan, camera chip and cosmic rays;
// bandDone as for PhysicalPictureBytes.
[[nodiscard]] std::vector<uint8_t> SingleFrameBytes(const SynthOptions& options,
                                                    const BandsDone& bandDone = {});

// One exposure of the plan into the picture file at `path` in the options'
// format, replacing it in one step: FITS written while it is made, never
// held whole, or a preview. What the making or the writing raises leaves any
// existing file as it was.
void WritePhysicalPicture(const SynthOptions& options, const PhysicalPlan& plan,
                          const FrameChip& chip, const std::string& path);

// The 8-bit preview of a frame's counts (FITS rows from the bottom), rows
// from the top: asinh stretch from 2 sigma of the background below its mean
// (0) to the saturation level (255).
[[nodiscard]] GreyPicture PhysicalPreview(const PhysicalSettings& settings,
                                          const PhysicalPlan& plan,
                                          std::span<const uint16_t> counts);

// The star list: header line, then one row per star in draw order. Which
// stars bleed is worked out on `threads` threads (0: the default number).
[[nodiscard]] std::string PhysicalStarCsv(const PhysicalSettings& settings,
                                          const PhysicalPlan& plan, int32_t threads);

// The whole command for --model physical: the plan and the chip once (with a
// note on standard error when the stars are under-sampled, unless --quiet),
// then each frame (one, or --count of them) with its files, and the truths
// and the manifest asked for. Each file replaces its target in one step, the
// picture (written while it is made) before the lists; a sequence whose
// files could not all be written is refused first.
void RunPhysicalModel(const SynthOptions& options);

// One frame of the options held in memory, as RunPhysicalModel makes it
// without --count (--index K: the K-th frame of the sequence): the pixels
// whole (counts, or electrons with --noiseless), the header cards and the
// star list's text (its header line alone for a bias, dark or flat).
struct PhysicalFrameInMemory {
    ImageSize size;
    std::vector<uint16_t> counts;
    std::vector<float> electrons;
    std::vector<FitsCard> cards;
    std::string stars;
};
[[nodiscard]] PhysicalFrameInMemory MakePhysicalFrame(const SynthOptions& options);

// Raises the UsageError that making the options' frame would raise, without
// exposing it: the plan, the stars and the frame's place in the sequence.
void CheckPhysicalFrame(const SynthOptions& options);
