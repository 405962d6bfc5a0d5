// Running kalvir-synth from tests, and the pictures the simulation core makes
// for the same settings, which its output is checked against.
#pragma once

#include "e2e/Subprocess.h"

#include "platform/Dib.h"
#include "simulation/Generator.h"
#include "simulation/GreyPicture.h"
#include "simulation/StarPlan.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace synthtest {

// A fresh empty folder, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& Path() const { return path_; }
    [[nodiscard]] std::string operator/(const std::string& name) const {
        return (path_ / name).string();
    }
    [[nodiscard]] std::vector<std::string> Names() const; // sorted

private:
    std::filesystem::path path_;
};

// Runs kalvir-synth with the arguments, with pipes for its output.
[[nodiscard]] e2e::CommandResult RunSynth(const std::vector<std::string>& args);

// The picture of a run as the star command makes it, straight from the core:
// the generator seeded with 1 and `index` syntheses run in full.
struct CorePicture {
    StarPlan plan;
    Generator starsFrom;           // before the picture's first star
    std::vector<int32_t> gridRows; // the grid before the clamp, rows from the top
    GreyPicture picture;
};
[[nodiscard]] CorePicture CoreRun(const SimulationTexts& texts, int32_t binning, int32_t index);

// Every option that sets these settings, in their short forms.
[[nodiscard]] std::vector<std::string> ArgumentsFor(const SimulationTexts& texts, int32_t binning,
                                                    int32_t index);

} // namespace synthtest
