// The command line of kalvir-synth as the models read it: the simulation
// settings as the texts the settings dialog would hold, which model, which
// picture of the run, and where to write it. CommandLine.h fills it.
#pragma once

#include "platform/core/FileNames.h"
#include "simulation/physical/PhysicalCamera.h"
#include "simulation/shared/SimulationTexts.h"

#include <cstdint>
#include <stdexcept>
#include <string>

// A command line that cannot be run: unknown option, missing or bad value,
// settings a model refuses, no or unknown output. The tool exits with
// status 2.
class UsageError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class SynthModel { Kalvir, Physical };

struct PhysicalChoices {
    PhysicalSettings settings;
    bool noiseless = false; // --noiseless: expected electrons as 32-bit floats
    bool quiet = false;     // --quiet: no notes on standard error
    int32_t threads = 0;    // --threads; 0: as many as the synthesis uses by default
    std::string given;      // the last physical-only option given, for the model check
};

struct SynthOptions {
    SimulationTexts texts;     // the dialog's defaults unless given
    int32_t binningFactor = 1; // -B, or the settings file's BinningFactor
    int32_t index = 1;         // --index: the K-th finished picture of a run
    std::string output;        // -o
    PictureFormat format = PictureFormat::Bmp;
    bool raw = false;                      // --raw: the unclamped grid (FITS only)
    std::string starsCsv;                  // --stars, empty when not asked for
    bool help = false;                     // --help: everything else may be unset
    SynthModel model = SynthModel::Kalvir; // --model
    PhysicalChoices physical;              // the physical model's options
};

// One command-line option: how it is named, shown and applied.
struct SynthOption {
    const char* shortName; // "-X", or nullptr
    const char* longName;  // "--width"
    const char* valueName; // nullptr for a flag
    const char* help;
    void (*apply)(SynthOptions& options, const std::string& value);
};
