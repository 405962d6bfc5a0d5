#include "PhysicalOptions.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <tuple>
#include <utility>

namespace {

struct Range {
    double low;
    double high;
    bool lowIncluded; // else the value must be above low
    const char* unit;
};

std::string Shown(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

double ReadNumber(const char* option, const std::string& text, const Range& range) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    const bool aboveLow = range.lowIncluded ? value >= range.low : value > range.low;
    if (error != std::errc() || ptr != end || !std::isfinite(value) || !aboveLow ||
        value > range.high)
        throw UsageError(std::string(option) + " takes " + range.unit + " from " +
                         Shown(range.low) + (range.lowIncluded ? "" : " (excluded)") + " to " +
                         Shown(range.high) + ", not '" + text + "'");
    return value;
}

// A whole number within the range, or UsageError naming the option.
int32_t ReadWholeNumber(const char* option, const std::string& text, const Range& range) {
    const double value = ReadNumber(option, text, range);
    if (value != std::floor(value))
        throw UsageError(std::string(option) + " takes a whole number, not '" + text + "'");
    return static_cast<int32_t>(value);
}

uint64_t ReadSeed(const char* option, const std::string& text) {
    uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || ptr != end || text.empty())
        throw UsageError(std::string(option) + " takes a whole number from 0 to 2^64-1, not '" +
                         text + "'");
    return value;
}

PhysicalSettings& Settings(SynthOptions& options, const char* option) {
    options.physical.given = option;
    return options.physical.settings;
}

// A table entry for a number of PhysicalSettings, checked against its range.
#define KALVIR_NUMBER(name, member, low, high, included, unit, help)                               \
    {                                                                                              \
        nullptr, name, "X", help, [](SynthOptions& options, const std::string& value) {            \
            Settings(options, name).member = ReadNumber(name, value, {low, high, included, unit}); \
        }                                                                                          \
    }

// A chip's number, which needs --camera-seed.
#define KALVIR_CHIP_NUMBER(name, member, low, high, included, unit, help)                          \
    {                                                                                              \
        nullptr, name, "X", help, [](SynthOptions& options, const std::string& value) {            \
            Settings(options, name).camera.member =                                                \
                ReadNumber(name, value, {low, high, included, unit});                              \
            options.physical.cameraOption = name;                                                  \
        }                                                                                          \
    }

// A number of the sequence's options.
#define KALVIR_SEQUENCE_NUMBER(name, member, low, high, included, unit, help)                      \
    {                                                                                              \
        nullptr, name, "X", help, [](SynthOptions& options, const std::string& value) {            \
            options.physical.given = name;                                                         \
            options.physical.member = ReadNumber(name, value, {low, high, included, unit});        \
        }                                                                                          \
    }

// Two numbers A,B of one option.
std::pair<double, double> ReadPair(const char* option, const std::string& value, const Range& first,
                                   const Range& second, const char* what) {
    const size_t comma = value.find(',');
    if (comma == std::string::npos)
        throw UsageError(std::string(option) + " takes " + what + ", not '" + value + "'");
    return {ReadNumber(option, value.substr(0, comma), first),
            ReadNumber(option, value.substr(comma + 1), second)};
}

void SetFrame(SynthOptions& options, const std::string& value) {
    static const struct {
        const char* name;
        FrameKind kind;
    } kinds[] = {{"bias", FrameKind::Bias},
                 {"dark", FrameKind::Dark},
                 {"flat", FrameKind::Flat},
                 {"light", FrameKind::Light}};
    for (const auto& kind : kinds)
        if (value == kind.name) {
            Settings(options, "--frame").frame = kind.kind;
            return;
        }
    throw UsageError("--frame takes bias, dark, flat or light, not '" + value + "'");
}

// --start: a UTC time as YYYY-MM-DDTHH:MM:SS.
void SetStart(SynthOptions& options, const std::string& value) {
    options.physical.given = "--start";
    std::tm parts{};
    char rest = 0;
    const int read =
        std::sscanf(value.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &parts.tm_year, &parts.tm_mon,
                    &parts.tm_mday, &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &rest);
    const std::tm given = parts;
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    const time_t seconds = read == 6 ? timegm(&parts) : -1;
    // timegm normalises a day or second out of range; such a date is refused.
    if (read != 6 || given.tm_year < 1900 || parts.tm_mday != given.tm_mday ||
        parts.tm_hour != given.tm_hour || parts.tm_sec != given.tm_sec ||
        parts.tm_mon != given.tm_mon - 1)
        throw UsageError("--start takes a UTC time as YYYY-MM-DDTHH:MM:SS, not '" + value + "'");
    options.physical.start = value;
    options.physical.startSeconds = static_cast<int64_t>(seconds);
}

void SetCentre(SynthOptions& options, const std::string& value) {
    const size_t comma = value.find(',');
    if (comma == std::string::npos)
        throw UsageError("--center takes RA,Dec in degrees, not '" + value + "'");
    PhysicalSettings& settings = Settings(options, "--center");
    settings.centerRa =
        ReadNumber("--center's RA", value.substr(0, comma), {0, 360, true, "degrees"});
    settings.centerDec =
        ReadNumber("--center's Dec", value.substr(comma + 1), {-90, 90, true, "degrees"});
    if (settings.centerRa == 360)
        settings.centerRa = 0;
}

const SynthOption kPhysicalOptions[] = {
    {nullptr, "--model", "NAME", "kalvir (the program's own, default) or physical",
     [](SynthOptions& options, const std::string& value) {
         if (value != "kalvir" && value != "physical")
             throw UsageError("--model takes kalvir or physical, not '" + value + "'");
         options.model = value == "physical" ? SynthModel::Physical : SynthModel::Kalvir;
     }},
    KALVIR_NUMBER("--exposure", exposure, 0, 86400, true, "seconds", "physical: exposure, s (60)"),
    KALVIR_NUMBER("--qe", quantumEfficiency, 0, 1, false, "a fraction",
                  "physical: quantum efficiency over the V band (0.6)"),
    KALVIR_NUMBER("--gain", gain, 0, 1000, false, "electrons per ADU",
                  "physical: gain, e-/ADU (1.5)"),
    KALVIR_NUMBER("--read-noise", readNoise, 0, 1000, true, "electrons",
                  "physical: read noise, e- RMS (8)"),
    KALVIR_NUMBER("--dark", darkCurrent, 0, 10000, true, "electrons per second",
                  "physical: dark current, e-/s per camera pixel (0.02)"),
    KALVIR_NUMBER("--bias", bias, 0, 65535, true, "ADU", "physical: bias level, ADU (1000)"),
    KALVIR_NUMBER("--full-well", fullWell, 0, 1e7, false, "electrons",
                  "physical: full well of a read-out pixel, e- (90000)"),
    KALVIR_NUMBER(
        "--optics-fwhm", opticsFwhm, 0, 100, true, "seconds of arc",
        "physical: the optics' own blur, FWHM in arcsec, beside seeing and diffraction (0)"),
    KALVIR_NUMBER("--obstruction", obstruction, 0, 0.95, true, "a fraction of the aperture",
                  "physical: central obstruction, fraction of -D (0)"),
    KALVIR_NUMBER("--throughput", throughput, 0, 1, false, "a fraction",
                  "physical: optics' throughput (0.8)"),
    KALVIR_NUMBER("--sky", skyBrightness, 10, 30, true, "magnitudes per square second of arc",
                  "physical: sky brightness, V mag/arcsec^2 (21)"),
    KALVIR_NUMBER("--bright", brightLimit, -5, 30, true, "V magnitudes",
                  "physical: brightest star, V mag (8)"),
    KALVIR_NUMBER("--faint", faintLimit, -5, 30, true, "V magnitudes",
                  "physical: faintest star, V mag (18)"),
    KALVIR_NUMBER("--slope", slope, 0, 1, true, "dex per magnitude",
                  "physical: luminosity function, d log N / d m (0.3)"),
    KALVIR_NUMBER("--star-density", density, 0, 1e7, true, "stars per square degree",
                  "physical: stars per square degree between the limits (2000)"),
    {nullptr, "--seed", "N", "physical: the star field's seed (1)",
     [](SynthOptions& options, const std::string& value) {
         Settings(options, "--seed").seed = ReadSeed("--seed", value);
     }},
    {nullptr, "--noise-seed", "N", "physical: the noise's seed (1)",
     [](SynthOptions& options, const std::string& value) {
         Settings(options, "--noise-seed").noiseSeed = ReadSeed("--noise-seed", value);
     }},
    {nullptr, "--center", "RA,DEC", "physical: frame centre, degrees (0,0)", &SetCentre},
    KALVIR_NUMBER("--rotation", rotation, -360, 360, true, "degrees",
                  "physical: position angle of the frame's +y axis, north through east (0)"),
    KALVIR_NUMBER("--distortion", distortion, -0.25, 0.25, true, "a fraction",
                  "physical: radial distortion, a corner star's shift over its radius (0)"),
    {nullptr, "--catalog", "FILE", "physical: the stars from a CSV of ra, dec (degrees) and mag",
     [](SynthOptions& options, const std::string& value) {
         options.physical.given = "--catalog";
         if (value.empty())
             throw UsageError("--catalog takes a file's name");
         options.physical.catalog = value;
     }},
    {nullptr, "--catalog-mag", "COLUMN", "physical: the catalogue's magnitude column (mag)",
     [](SynthOptions& options, const std::string& value) {
         options.physical.given = "--catalog-mag";
         if (value.empty())
             throw UsageError("--catalog-mag takes a column's name");
         options.physical.catalogMagnitude = value;
         options.physical.catalogMagnitudeGiven = true;
     }},
    {nullptr, "--no-bleed", nullptr, "physical: charge above the full well is lost, not spilled",
     [](SynthOptions& options, const std::string&) {
         Settings(options, "--no-bleed").bleed = false;
     }},
    {nullptr, "--frame", "KIND", "physical: bias, dark, flat or light (light)", &SetFrame},
    KALVIR_NUMBER("--flat-level", flatLevel, 0, 1e7, false, "electrons",
                  "physical: a flat's illumination, e- per pixel before the response (20000)"),
    KALVIR_NUMBER("--cosmic-rate", cosmicRate, 0, 1000, true, "events per cm^2 per second",
                  "physical: cosmic rays of darks and lights, per cm^2 per s (0.0167)"),
    {nullptr, "--cosmic-truth", "FILE", "physical: the pixels cosmic rays hit, as FITS",
     [](SynthOptions& options, const std::string& value) {
         options.physical.given = "--cosmic-truth";
         options.physical.cosmicTruth = value;
     }},
    {nullptr, "--camera-seed", "N", "physical: a camera with its own signatures, fixed by N",
     [](SynthOptions& options, const std::string& value) {
         PhysicalSettings& settings = Settings(options, "--camera-seed");
         settings.camera.seed = ReadSeed("--camera-seed", value);
         settings.camera.on = true;
     }},
    KALVIR_CHIP_NUMBER("--prnu", prnu, 0, 0.5, true, "a fraction",
                       "physical: pixel response non-uniformity, RMS fraction (0.01)"),
    KALVIR_CHIP_NUMBER("--vignetting", vignetting, 0, 0.9, true, "a fraction",
                       "physical: light lost at the frame's corners (0.1)"),
    KALVIR_CHIP_NUMBER("--hot-fraction", hotFraction, 0, 0.1, true, "a fraction",
                       "physical: pixels in the dark current's warm and hot tail (0.002)"),
    KALVIR_CHIP_NUMBER("--bias-columns", biasColumns, 0, 100, true, "ADU",
                       "physical: bias column structure, ADU RMS (1.5)"),
    KALVIR_CHIP_NUMBER("--bias-gradient", biasGradient, -100, 100, true, "ADU",
                       "physical: bias from the bottom row to the top, ADU (3)"),
    {nullptr, "--bad-columns", "N", "physical: dead or hot columns, 0 to 100 (2)",
     [](SynthOptions& options, const std::string& value) {
         Settings(options, "--bad-columns").camera.badColumns =
             ReadWholeNumber("--bad-columns", value, {0, 100, true, "columns"});
         options.physical.cameraOption = "--bad-columns";
     }},
    {nullptr, "--camera-truth", "FILE", "physical: the chip's bias, dark, response and defects",
     [](SynthOptions& options, const std::string& value) {
         options.physical.given = "--camera-truth";
         options.physical.cameraTruth = value;
     }},
    {nullptr, "--count", "N", "physical: N frames, -o NAME.fits as NAME-0001.fits ...",
     [](SynthOptions& options, const std::string& value) {
         options.physical.given = "--count";
         options.physical.count = ReadWholeNumber("--count", value, {1, 9999, true, "frames"});
     }},
    KALVIR_SEQUENCE_NUMBER("--dither", dither, 0, 1000, true, "pixels",
                           "physical: pointing offsets within this radius, pixels (0)"),
    {nullptr, "--drift", "RA,DEC", "physical: tracking drift, arcsec per minute (0,0)",
     [](SynthOptions& options, const std::string& value) {
         options.physical.given = "--drift";
         const Range rate{-3600, 3600, true, "seconds of arc per minute"};
         std::tie(options.physical.driftEast, options.physical.driftNorth) =
             ReadPair("--drift", value, rate, rate, "RA,Dec in seconds of arc per minute");
     }},
    {nullptr, "--periodic-error", "ARCSEC,S", "physical: periodic error in RA, amplitude, period",
     [](SynthOptions& options, const std::string& value) {
         options.physical.given = "--periodic-error";
         std::tie(options.physical.periodicAmplitude, options.physical.periodicPeriod) =
             ReadPair("--periodic-error", value, {0, 3600, true, "seconds of arc"},
                      {0, 86400, false, "seconds"}, "an amplitude in seconds of arc,period in s");
     }},
    {nullptr, "--start", "UTC", "physical: the first frame's start, YYYY-MM-DDTHH:MM:SS",
     &SetStart},
    KALVIR_SEQUENCE_NUMBER("--overhead", overhead, 0, 86400, true, "seconds",
                           "physical: seconds between a frame's end and the next start (5)"),
    {nullptr, "--noiseless", nullptr, "physical, FITS: expected electrons as 32-bit floats",
     [](SynthOptions& options, const std::string&) {
         options.physical.given = "--noiseless";
         options.physical.noiseless = true;
     }},
    {nullptr, "--quiet", nullptr, "physical: no note on standard error (under-sampled stars)",
     [](SynthOptions& options, const std::string&) {
         options.physical.given = "--quiet";
         options.physical.quiet = true;
     }},
    {nullptr, "--threads", "N", "physical: threads, 1 to 64; the frame is the same for any",
     [](SynthOptions& options, const std::string& value) {
         options.physical.given = "--threads";
         options.physical.threads =
             ReadWholeNumber("--threads", value, {1, 64, true, "a whole number"});
     }},
};

#undef KALVIR_NUMBER
#undef KALVIR_CHIP_NUMBER
#undef KALVIR_SEQUENCE_NUMBER

} // namespace

std::span<const SynthOption> PhysicalOptionTable() {
    return kPhysicalOptions;
}

void CheckPhysicalOptions(SynthOptions& options) {
    PhysicalChoices& physical = options.physical;
    if (options.model != SynthModel::Physical) {
        if (!physical.given.empty() || !physical.cameraOption.empty())
            throw UsageError((physical.given.empty() ? physical.cameraOption : physical.given) +
                             " needs --model physical");
        return;
    }
    PhysicalSettings& settings = physical.settings;
    if (settings.faintLimit < settings.brightLimit)
        throw UsageError("the faint limit (--faint " + Shown(settings.faintLimit) +
                         ") is brighter than the bright limit (--bright " +
                         Shown(settings.brightLimit) + ")");
    if (16 * settings.readNoise > settings.fullWell)
        throw UsageError("the read noise (--read-noise " + Shown(settings.readNoise) +
                         ") is above a sixteenth of the full well (--full-well " +
                         Shown(settings.fullWell) + ")");
    if (physical.catalogMagnitudeGiven && physical.catalog.empty())
        throw UsageError("--catalog-mag needs --catalog");
    if (options.raw)
        throw UsageError("--raw is for the kalvir model; --model physical writes counts");
    if (options.index != 1 && physical.count > 0)
        throw UsageError("--index makes one frame of a sequence; --count makes them all");
    if (physical.noiseless && options.format != PictureFormat::Fits)
        throw UsageError("--noiseless needs a FITS output (-o FILE.fits)");
    if (settings.frame == FrameKind::Flat && settings.flatLevel > settings.fullWell)
        throw UsageError("the flat level (--flat-level " + Shown(settings.flatLevel) +
                         ") is above the full well (--full-well " + Shown(settings.fullWell) + ")");
    if (!physical.cameraOption.empty() && !settings.camera.on)
        throw UsageError(physical.cameraOption + " needs --camera-seed");
    if (!physical.cameraTruth.empty() && !settings.camera.on)
        throw UsageError("--camera-truth needs --camera-seed: without it the chip is perfect");
    if (!options.starsCsv.empty() && settings.frame != FrameKind::Light)
        throw UsageError("--stars needs a light frame: a bias, dark or flat has no stars");
    if (settings.frame == FrameKind::Bias)
        settings.exposure = 0;
}
