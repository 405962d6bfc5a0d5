#include "TruthFiles.h"

#include "FitsEncoder.h"
#include "SynthOutput.h"

#include "platform/core/Exceptions.h"

#include <cstdint>
#include <new>
#include <span>
#include <string>

namespace {

std::vector<FitsCard> Extension(const char* name, const char* unit, const char* comment) {
    return {{"EXTNAME", std::string(name), comment}, {"BUNIT", std::string(unit), ""}};
}

size_t Pixels(const PhysicalOptics& optics) {
    return static_cast<size_t>(optics.size.width) * static_cast<size_t>(optics.size.height);
}

} // namespace

std::vector<uint8_t> CameraTruthBytes(const PhysicalSettings& settings,
                                      const PhysicalOptics& optics, const CameraChip& chip) {
    try {
        const int32_t width = chip.Width(), height = chip.Height();
        const double darkRate = settings.darkCurrent * optics.binning * optics.binning;
        std::vector<float> bias(Pixels(optics)), dark(Pixels(optics)), response(Pixels(optics));
        std::vector<uint8_t> defects(Pixels(optics));
        for (int32_t row = 1; row <= height; ++row) {
            const size_t start = static_cast<size_t>(row - 1) * static_cast<size_t>(width);
            const std::span<const float> rowDark = chip.Dark(row);
            const std::span<const float> rowResponse = chip.Response(row);
            for (int32_t column = 1; column <= width; ++column) {
                const size_t i = start + static_cast<size_t>(column - 1);
                bias[i] = static_cast<float>(settings.bias + chip.Bias(column, row));
                dark[i] = static_cast<float>(darkRate * rowDark[static_cast<size_t>(column - 1)]);
                response[i] = rowResponse[static_cast<size_t>(column - 1)];
                defects[i] = chip.Defects(column, row);
            }
        }
        const ChipSettings& c = settings.camera;
        std::vector<FitsCard> primary = {
            {"BUNIT", std::string("ADU"), "bias of each pixel: level and pattern"},
            c.seed <= static_cast<uint64_t>(INT64_MAX)
                ? FitsCard{"CAMSEED", static_cast<int64_t>(c.seed), "camera seed"}
                : FitsCard{"CAMSEED", std::to_string(c.seed), "camera seed"},
            {"BIASLEV", settings.bias, "[ADU] bias level"},
            {"DARKCUR", settings.darkCurrent, "[e-/s] typical dark current per camera pixel"},
            {"PRNU", c.prnu, "pixel response non-uniformity, RMS"},
            {"VIGNET", c.vignetting, "light lost at the corners"},
            {"HOTFRAC", c.hotFraction, "fraction of pixels in the dark tail"},
            {"HOTLIMIT", kHotFactor, "hot: dark at least this times the typical"},
        };
        return EncodeFitsImages(
            width, height,
            {{std::span<const float>(bias), Joined(std::move(primary), {ProgramCards()})},
             {std::span<const float>(dark), Extension("DARK", "electron/s", "dark current")},
             {std::span<const float>(response),
              Extension("RESPONSE", "", "share of the light: PRNU times vignetting")},
             {std::span<const uint8_t>(defects),
              Joined(Extension("BADPIX", "", "defects"),
                     {{{"HOTPIX", int64_t{kHotPixel}, "flag: hot pixel"},
                       {"WARMPIX", int64_t{kWarmPixel}, "flag: warm pixel"},
                       {"DEADCOL", int64_t{kDeadColumn}, "flag: dead column"},
                       {"HOTCOL", int64_t{kHotColumn}, "flag: hot column"}}})}});
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
}

std::vector<uint8_t> CosmicTruthBytes(const PhysicalOptics& optics, const CosmicRays& rays) {
    try {
        std::vector<uint8_t> mask(Pixels(optics));
        std::vector<float> charge(Pixels(optics));
        for (const CosmicHit& hit : rays.hits) {
            const size_t i = static_cast<size_t>(hit.row - 1) * optics.size.width +
                             static_cast<size_t>(hit.column - 1);
            mask[i] = 1;
            charge[i] = hit.electrons;
        }
        std::vector<FitsCard> primary = {
            {"NCOSMIC", rays.events, "cosmic-ray events"},
            {"NCRPIX", static_cast<int64_t>(rays.hits.size()), "pixels hit"},
        };
        return EncodeFitsImages(
            optics.size.width, optics.size.height,
            {{std::span<const uint8_t>(mask), Joined(std::move(primary), {ProgramCards()})},
             {std::span<const float>(charge), Extension("CHARGE", "electron", "charge left")}});
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
}
