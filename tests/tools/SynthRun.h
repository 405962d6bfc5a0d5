// Running kalvir-synth from tests, and the pictures the simulation core makes
// for the same settings, which its output is checked against.
#pragma once

#include "support/Subprocess.h"

#include "platform/core/Dib.h"
#include "simulation/kalvir/Synthesis.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace synthtest {

// Runs kalvir-synth with the arguments, with pipes for its output.
[[nodiscard]] support::CommandResult RunSynth(const std::vector<std::string>& args);

// The picture of a run as the star command makes it, with its raw grid: the
// generator seeded with 1 and `index` syntheses run in full, one after another.
[[nodiscard]] StarField CoreRun(const SimulationTexts& texts, int32_t binning, int32_t index);

// Every option that sets these settings, in their short forms.
[[nodiscard]] std::vector<std::string> ArgumentsFor(const SimulationTexts& texts, int32_t binning,
                                                    int32_t index);

} // namespace synthtest
