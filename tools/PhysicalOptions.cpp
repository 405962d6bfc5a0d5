#include "PhysicalOptions.h"

#include <charconv>
#include <cmath>
#include <cstdio>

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
         const double threads = ReadNumber("--threads", value, {1, 64, true, "a whole number"});
         if (threads != std::floor(threads))
             throw UsageError("--threads takes a whole number, not '" + value + "'");
         options.physical.threads = static_cast<int32_t>(threads);
     }},
};

#undef KALVIR_NUMBER

} // namespace

std::span<const SynthOption> PhysicalOptionTable() {
    return kPhysicalOptions;
}

void CheckPhysicalOptions(const SynthOptions& options) {
    const PhysicalChoices& physical = options.physical;
    if (options.model != SynthModel::Physical) {
        if (!physical.given.empty())
            throw UsageError(physical.given + " needs --model physical");
        return;
    }
    const PhysicalSettings& settings = physical.settings;
    if (settings.faintLimit < settings.brightLimit)
        throw UsageError("the faint limit (--faint " + Shown(settings.faintLimit) +
                         ") is brighter than the bright limit (--bright " +
                         Shown(settings.brightLimit) + ")");
    if (options.raw)
        throw UsageError("--raw is for the kalvir model; --model physical writes counts");
    if (options.index != 1)
        throw UsageError("--index is for the kalvir model");
    if (physical.noiseless && options.format != PictureFormat::Fits)
        throw UsageError("--noiseless needs a FITS output (-o FILE.fits)");
}
