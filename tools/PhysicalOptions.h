// The options of the physical camera model (--model physical): each number
// checked against its range where it is read, and the checks across options
// once the command line is read.
#pragma once

#include "simulation/physical/PhysicalCamera.h"

#include <cstdint>
#include <span>
#include <string>

struct SynthOptions;

enum class SynthModel { Kalvir, Physical };

struct PhysicalChoices {
    PhysicalSettings settings;
    bool noiseless = false; // --noiseless: expected electrons as 32-bit floats
    int32_t threads = 0;    // --threads; 0: as many as the machine has, at most 8
    std::string given;      // the last physical-only option given, for the model check
};

// One command-line option: how it is named, shown and applied.
struct SynthOption {
    const char* shortName; // "-X", or nullptr
    const char* longName;  // "--width"
    const char* valueName; // nullptr for a flag
    const char* help;
    void (*apply)(SynthOptions& options, const std::string& value);
};

// --model and the physical model's own options.
[[nodiscard]] std::span<const SynthOption> PhysicalOptionTable();

// Raises UsageError for physical options without --model physical, and under
// it for a faint limit brighter than the bright one, --raw or --index.
void CheckPhysicalOptions(const SynthOptions& options);
