// The physical camera command's fields and what they give: each field's
// group, label, unit and the kalvir-synth option it sets, so that the
// dialog's settings are read exactly as the tool reads its command line; the
// planning numbers of a setup; and the file that remembers the fields.
#pragma once

#include "tools/SynthOptions.h"

#include "simulation/shared/SimulationTexts.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct CameraField {
    const char* group;  // the group box's caption
    const char* label;  // the field's label
    const char* unit;   // shown after the field; may be empty
    const char* option; // kalvir-synth's option for it
    // The star command's setting it starts from, if it is shared.
    std::optional<SettingsKey> shared;
};

inline constexpr std::size_t kCameraFieldCount = 23;
extern const std::array<CameraField, kCameraFieldCount> kCameraFields;
// The position of the binning field, the one shared with the binning factor.
inline constexpr std::size_t kCameraBinningField = 3;
// The faint limit's field, which the check across fields names.
inline constexpr std::size_t kCameraFaintField = 18;

using CameraTexts = std::array<std::string, kCameraFieldCount>;

// The fields as kalvir-synth's defaults give them, the shared ones from the
// star command's texts and binning factor.
[[nodiscard]] CameraTexts DefaultCameraTexts(const SimulationTexts& shared, int32_t binning);

// A field whose text the model refuses: its position and the reason.
struct CameraFieldError {
    std::size_t field;
    std::string reason;
};

// The settings of the fields, read as kalvir-synth reads
// "--model physical -X ... -o frame.fits". Raises CameraFieldError naming
// the first field refused alone, or the last field that a check across
// fields refuses (a faint limit brighter than the bright one).
[[nodiscard]] SynthOptions CameraOptions(const CameraTexts& texts);

// kalvir-synth's arguments for the fields, without -o.
[[nodiscard]] std::vector<std::string> CameraArguments(const CameraTexts& texts);

enum class Sampling { Under, Good, Over };

// What a setup gives, for planning a camera and a telescope.
struct CameraPlanning {
    double fieldWidth = 0;  // minutes of arc
    double fieldHeight = 0; // minutes of arc
    double pixelScale = 0;  // seconds of arc per image pixel
    double fwhm = 0;        // image pixels
    Sampling sampling = Sampling::Good;
    double skyElectrons = 0; // per image pixel over the exposure
    // V magnitude whose centred star fills its brightest pixel to the
    // saturation level; none when the background alone reaches it.
    std::optional<double> saturates;
    double snr10 = 0; // V magnitude of SNR 10 in the star list's aperture
    double snr5 = 0;  // V magnitude of SNR 5
};

// FWHM below this many pixels under-samples the stars, above the other
// over-samples them.
inline constexpr double kUnderSampled = 2;
inline constexpr double kOverSampled = 4;

// Raises Exception for settings the model refuses (as PlanPhysical would,
// without drawing the stars).
[[nodiscard]] CameraPlanning PlanCamera(const SynthOptions& options);

// The file beside KALVIR.log that remembers the fields not shared with the
// star command: one line per field, its option, a space and its text.
inline constexpr const char* kCameraSettingsFileName = "KALVIRCAM.log";
// Fields found in the file replace those of `texts`; no file, an unreadable
// one or unknown lines change nothing.
void ReadCameraSettingsFile(const std::filesystem::path& path, CameraTexts& texts);
// Replaces the file in one step; a failure to write it is given up silently,
// as for KALVIR.log.
void WriteCameraSettingsFile(const std::filesystem::path& path, const CameraTexts& texts);
