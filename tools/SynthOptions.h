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
    bool noiseless = false;               // --noiseless: expected electrons as 32-bit floats
    bool quiet = false;                   // --quiet: no notes on standard error
    int32_t threads = 0;                  // --threads; 0: as many as the synthesis uses by default
    std::string catalog;                  // --catalog: the stars from this CSV file, none drawn
    std::string catalogMagnitude = "mag"; // --catalog-mag: its magnitude column
    bool catalogMagnitudeGiven = false;
    std::string cameraTruth;  // --camera-truth: the chip's maps as FITS
    std::string cosmicTruth;  // --cosmic-truth: the pixels cosmic rays hit, as FITS
    std::string cameraOption; // the last option of the chip's signatures, for --camera-seed
    // A sequence of frames (FrameSequence.h).
    int32_t count = 0;            // --count: frames; 0 for one frame named as -o says
    double dither = 0;            // --dither: pointing offsets within this radius, pixels
    double driftEast = 0;         // --drift: the pointing's drift, arcsec per minute east
    double driftNorth = 0;        // ... and north
    double periodicAmplitude = 0; // --periodic-error: arcsec east, semi-amplitude
    double periodicPeriod = 0;    // ... and its period, s
    std::string start;            // --start: UTC of the first frame's start, as given
    int64_t startSeconds = 0;     // ... in seconds since 1970
    double overhead = 5;          // --overhead: s between one frame's end and the next's start
    double frameStart = 0;        // s from the first frame's start to this frame's, per frame
    std::string given;            // the last physical-only option given, for the model check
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
