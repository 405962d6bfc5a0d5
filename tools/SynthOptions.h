// The command line of kalvir-synth: the simulation settings as the texts the
// settings dialog would hold, optionally taken from a settings file, which
// picture of the run to render, and where to write it.
#pragma once

#include "PhysicalOptions.h"

#include "simulation/shared/SimulationTexts.h"

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

// A command line that cannot be run: unknown option, missing or bad value,
// no or unknown output. The tool exits with status 2.
class UsageError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class PictureFormat { Bmp, Jpeg, Fits };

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

// Parses the arguments after the program's name, in order: --settings reads
// its file there and then, so options after it override the file's values and
// options before it are overridden. Raises UsageError, and EFOpenError when
// the settings file cannot be read. Stops at --help.
[[nodiscard]] SynthOptions ParseArguments(std::span<const std::string> args);

// The text --help prints.
[[nodiscard]] std::string UsageText();
