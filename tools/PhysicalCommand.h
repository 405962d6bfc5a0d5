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
#include <span>
#include <string>
#include <vector>

// The plan of the options' settings, each refusal of the model raised as a
// UsageError.
[[nodiscard]] PhysicalPlan PlanPhysicalModel(const SynthOptions& options);

// The header cards of a physical frame, WCS included.
[[nodiscard]] std::vector<FitsCard> PhysicalFitsCards(const SynthOptions& options,
                                                      const PhysicalPlan& plan);

// One exposure of the plan into the options' picture file, replacing it in
// one step: FITS written while it is made, or a preview. What the making or
// the writing raises leaves any existing file as it was.
void WritePhysicalPicture(const SynthOptions& options, const PhysicalPlan& plan);

// The bytes of the preview (BMP or JPEG, as the options' format says).
[[nodiscard]] std::vector<uint8_t> PreviewBytes(const SynthOptions& options,
                                                const PhysicalPlan& plan);

// The 8-bit preview of a frame's counts (FITS rows from the bottom), rows
// from the top: asinh stretch from 2 sigma of the background below its mean
// (0) to the saturation level (255).
[[nodiscard]] GreyPicture PhysicalPreview(const PhysicalSettings& settings,
                                          const PhysicalPlan& plan,
                                          std::span<const uint16_t> counts);

// The star list: header line, then one row per star in draw order.
[[nodiscard]] std::string PhysicalStarCsv(const PhysicalSettings& settings,
                                          const PhysicalPlan& plan);

// The whole command for --model physical: the plan, the exposure, the files.
// Each file replaces its target in one step, the picture before the list.
void RunPhysicalModel(const SynthOptions& options);
