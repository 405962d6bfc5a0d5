// kalvir-synth's default model (--model kalvir): the program's own star
// field, written as the picture file and, with --stars, the list of its stars.
#pragma once

#include "SynthOptions.h"

#include "simulation/kalvir/Synthesis.h"

// The picture of --index for the options' settings, with the raw grid for
// --raw, as the star command makes it. What the model refuses (a size out of
// range, a text that is no number, an arithmetic fault of the settings) is
// raised as a UsageError; memory that cannot be had as EOutOfMemory.
[[nodiscard]] StarField KalvirStarField(const SynthOptions& options);

// The whole command for --model kalvir: the picture, then its files. The star
// list is made before any file is written, so a failure leaves no file
// behind; each file replaces its target in one step.
void RunKalvirModel(const SynthOptions& options);
