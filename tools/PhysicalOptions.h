// The options of the physical camera model (--model physical): each number
// checked against its range where it is read, and the checks across options
// once the command line is read.
#pragma once

#include "SynthOptions.h"

#include <span>

// --model and the physical model's own options.
[[nodiscard]] std::span<const SynthOption> PhysicalOptionTable();

// Raises UsageError for physical options without --model physical, and under
// it for a faint limit brighter than the bright one, a read noise above a
// sixteenth of the full well (the output stage saturates 8 read-noise sigmas
// below the full well), a flat level above the full well, options of the
// chip without --camera-seed, a star list of a frame without stars, --raw,
// or --index with --count. Then settles what follows: a bias's exposure is 0.
void CheckPhysicalOptions(SynthOptions& options);
