#include "SynthRun.h"

#include "simulation/IntensityGrid.h"
#include "simulation/StarFieldJob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace synthtest {

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kalvir-synth-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempFolder::Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

e2e::CommandResult RunSynth(const std::vector<std::string>& args) {
    std::vector<std::string> argv{KALVIR_SYNTH};
    argv.insert(argv.end(), args.begin(), args.end());
    return e2e::RunCommand(argv, e2e::CurrentEnvironment(), std::chrono::minutes(5));
}

CorePicture CoreRun(const SimulationTexts& texts, int32_t binning, int32_t index) {
    CorePicture result;
    Generator generator = SeededGenerator(1);
    for (int32_t k = 1; k <= index; ++k) {
        const ImageSize size = ImageSizeFromTexts(texts, binning);
        IntensityGrid grid;
        if (!grid.Allocate(size.width, size.height))
            throw std::bad_alloc();
        result.plan = PlanStars(size, texts, binning);
        result.starsFrom = generator;
        SynthesisProgress progress;
        StarFieldJob job(grid, result.plan, generator);
        EXPECT_TRUE(job.Run(progress));
        result.gridRows.assign(static_cast<size_t>(size.width) * size.height, 0);
        for (int32_t x = 0; x < size.width; ++x)
            for (int32_t y = 0; y < size.height; ++y)
                result.gridRows[static_cast<size_t>(y) * size.width + x] = grid.At(x, y);
        result.picture = MakeGreyPicture(grid);
    }
    return result;
}

std::vector<std::string> ArgumentsFor(const SimulationTexts& texts, int32_t binning,
                                      int32_t index) {
    return {"-X",      texts.x,
            "-Y",      texts.y,
            "-P",      texts.pixelSize,
            "-D",      texts.aperture,
            "-F",      texts.focalLength,
            "-S",      texts.seeing,
            "-M",      texts.density,
            "-B",      std::to_string(binning),
            "--index", std::to_string(index)};
}

} // namespace synthtest
