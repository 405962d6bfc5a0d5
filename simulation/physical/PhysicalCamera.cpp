#include "PhysicalCamera.h"

#include "platform/core/Exceptions.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

namespace {

constexpr double kArcsecPerRadian = 180 * 3600 / std::numbers::pi;
constexpr double kWavelength = 550e-9; // metres, the middle of the V band

// A number in (0, max], or Exception naming the option.
double ReadPositive(const std::string& text, const char* option, const char* unit, double max) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || ptr != end || !(value > 0 && value <= max))
        throw Exception(std::string(option) + " takes " + unit + " above 0 and at most " +
                        std::to_string(static_cast<int64_t>(max)) + ", not '" + text + "'");
    return value;
}

std::string Fixed(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", value);
    return text;
}

} // namespace

PhysicalOptics DeriveOptics(ImageSize size, int32_t binning, const SimulationTexts& texts,
                            const PhysicalSettings& settings) {
    PhysicalOptics optics;
    optics.size = size;
    optics.binning = binning;
    optics.pixelSize = ReadPositive(texts.pixelSize, "-P", "micrometres", 1000) * binning;
    optics.aperture = ReadPositive(texts.aperture, "-D", "millimetres", 100000);
    optics.focalLength = ReadPositive(texts.focalLength, "-F", "millimetres", 1000000);
    optics.seeing = ReadPositive(texts.seeing, "-S", "seconds of arc", 100);
    optics.pixelScale = kArcsecPerRadian * optics.pixelSize * 1e-3 / optics.focalLength;
    optics.diffractionFwhm = 1.03 * kWavelength / (optics.aperture * 1e-3) * kArcsecPerRadian;
    optics.fwhm =
        std::sqrt(optics.seeing * optics.seeing + optics.diffractionFwhm * optics.diffractionFwhm +
                  settings.opticsFwhm * settings.opticsFwhm) /
        optics.pixelScale;
    if (!(optics.fwhm >= kMinFwhm && optics.fwhm <= kMaxFwhm))
        throw Exception("the star images would be " + Fixed(optics.fwhm) +
                        " pixels wide (FWHM); -S, -D, -F, -P, -B and --optics-fwhm must give " +
                        Fixed(kMinFwhm) + " to " + Fixed(kMaxFwhm));
    optics.moffatAlpha = MoffatAlpha(optics.fwhm);
    const double radius = optics.aperture / 20; // centimetres
    const double area =
        std::numbers::pi * radius * radius * (1 - settings.obstruction * settings.obstruction);
    optics.electronsV0 = kPhotonsV0 * area * settings.throughput * settings.quantumEfficiency;
    optics.skyElectrons = optics.electronsV0 * std::pow(10.0, -0.4 * settings.skyBrightness) *
                          optics.pixelScale * optics.pixelScale * settings.exposure;
    optics.darkElectrons = settings.darkCurrent * binning * binning * settings.exposure;
    const double degrees = optics.pixelScale / 3600;
    optics.areaSquareDegrees = static_cast<double>(size.width) * size.height * degrees * degrees;
    return optics;
}

double MoffatAlpha(double fwhm) {
    return fwhm / (2 * std::sqrt(std::pow(2.0, 1 / kMoffatBeta) - 1));
}

double StarElectrons(const PhysicalOptics& optics, const PhysicalSettings& settings,
                     double magnitude) {
    return optics.electronsV0 * std::pow(10.0, -0.4 * magnitude) * settings.exposure;
}

double MoffatEnclosed(const PhysicalOptics& optics, double radius) {
    const double s = radius / optics.moffatAlpha;
    return 1 - std::pow(1 + s * s, 1 - kMoffatBeta);
}

double CcdSignalToNoise(const PhysicalOptics& optics, const PhysicalSettings& settings,
                        double starElectrons, double pixels) {
    const double perPixel = optics.skyElectrons + optics.darkElectrons +
                            settings.readNoise * settings.readNoise +
                            settings.gain * settings.gain / 12;
    const double noise = std::sqrt(starElectrons + pixels * perPixel);
    return noise > 0 ? starElectrons / noise : 0;
}
