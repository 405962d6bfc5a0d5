// A night of frames from one command: --count N frames of one kind, each
// with its own noise seed, pointing (--dither, --drift, --periodic-error)
// and start time (--start, the exposure and --overhead), their file names
// from the -o pattern, and the manifest that lists them. Frame K of a
// sequence depends on the options and K alone, so --index K makes the same
// frame by itself.
#pragma once

#include "SynthOptions.h"

#include "simulation/physical/PhysicalSynthesis.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct SequenceFrame {
    int32_t index = 1;
    uint64_t noiseSeed = 0;
    double startSeconds = 0; // from the first frame's start
    double offsetX = 0;      // the pointing's offset from --center, image pixels
    double offsetY = 0;
    std::vector<TrailStep> trail; // the stars' path during the exposure
};

// NAME.ext becomes NAME-0001.ext for frame 1 (four digits, --count at most
// 9999).
[[nodiscard]] std::string SequenceFileName(const std::string& pattern, int32_t index);

// NAME.ext becomes NAME-manifest.csv.
[[nodiscard]] std::string ManifestFileName(const std::string& output);

// Frame 1 keeps the base noise seed, so a frame made alone is the first
// frame of a sequence; frame K > 1 draws its seed from the base seed's
// stream 2^48 + K.
[[nodiscard]] uint64_t FrameNoiseSeed(uint64_t base, int32_t index);

// Frame `index` of the options' sequence on the frame of `optics`.
[[nodiscard]] SequenceFrame FrameOfSequence(const SynthOptions& options,
                                            const PhysicalOptics& optics, int32_t index);

// The options of that frame alone: its noise seed, its centre, its start.
[[nodiscard]] SynthOptions FrameOptions(const SynthOptions& options, const PhysicalOptics& optics,
                                        const SequenceFrame& frame);

// The plan's stars seen by that frame: the same sky through the frame's WCS,
// trailed along its path. No value for a frame that does not move, which
// sees the base plan itself.
[[nodiscard]] std::optional<PhysicalPlan>
FramePlan(const PhysicalPlan& base, const SynthOptions& frameOptions, const SequenceFrame& frame);

// DATE-OBS: the --start time plus `seconds`, to the millisecond.
[[nodiscard]] std::string DateObs(int64_t startSeconds, double seconds);

// Raises UsageError, before anything is made, when a file of the sequence
// (frames, star lists, truths, manifest) could not be written: its folder
// missing or not writable, or the name taken by a folder.
void CheckSequenceWritable(const SynthOptions& options);

// The manifest's header line and one row per frame.
[[nodiscard]] std::string ManifestHeader();
[[nodiscard]] std::string ManifestRow(const std::string& file, const SynthOptions& frameOptions,
                                      const SequenceFrame& frame, int64_t cosmicRays);
