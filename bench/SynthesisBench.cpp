// Synthesis speed at the largest picture, 4000 x 4000: the floor that every
// synthesis pays (grid, clamp, 24-bit rows), whole syntheses with the default
// optics and with a long focal length and bad seeing, fast and literal, and
// the stamping alone. Run with --benchmark_filter to pick a subset: the
// literal runs take tens of seconds each.
#include "support/ReferenceSynthesis.h"

#include "simulation/kalvir/GreyPicture.h"
#include "simulation/kalvir/StarFieldJob.h"
#include "simulation/kalvir/Synthesis.h"

#include <benchmark/benchmark.h>

#include <limits>
#include <malloc.h>
#include <stdexcept>
#include <vector>

namespace {

const SimulationTexts kDefaults{"4000", "4000", "9", "200", "2000", "2", "1000"};
const SimulationTexts kLongFocal{"4000", "4000", "9", "200", "4000", "6", "1000"};

StarPlan PlanOf(const SimulationTexts& texts) {
    return PlanStars(ImageSizeFromTexts(texts, 1), texts, 1);
}

IntensityGrid ZeroGrid(ImageSize size) {
    IntensityGrid grid;
    if (!grid.Allocate(size.width, size.height))
        throw std::runtime_error("grid");
    return grid;
}

// The rows of a 24-bit bitmap of the picture, each row padded to four bytes
// as a bitmap's scan lines are.
std::vector<uint8_t> BitmapOf(const GreyPicture& picture) {
    const size_t stride = (static_cast<size_t>(picture.width) * 3 + 3) / 4 * 4;
    std::vector<uint8_t> bitmap(stride * static_cast<size_t>(picture.height));
    for (int32_t y = 0; y < picture.height; ++y)
        GreyRowToBgr(picture.Row(y), picture.width,
                     bitmap.data() + stride * static_cast<size_t>(y));
    return bitmap;
}

void Floor(benchmark::State& state) {
    const StarPlan plan = PlanOf(kDefaults);
    for (auto _ : state) {
        IntensityGrid grid = ZeroGrid(plan.size);
        benchmark::DoNotOptimize(BitmapOf(MakeGreyPicture(grid)).data());
    }
}

// The picture as the star command makes it (through the synthesis pipeline),
// or with the literal loops, then its bitmap rows.
void WholePicture(benchmark::State& state, const SimulationTexts& texts, bool literal) {
    const StarPlan plan = PlanOf(texts);
    for (auto _ : state) {
        Generator generator = SeededGenerator(1);
        if (literal) {
            IntensityGrid grid = ZeroGrid(plan.size);
            reference::DrawAndStampLiterally(grid, plan, generator);
            benchmark::DoNotOptimize(BitmapOf(MakeGreyPicture(grid)).data());
        } else {
            benchmark::DoNotOptimize(BitmapOf(SynthesiseHere(texts, 1, generator).picture).data());
        }
    }
}

// The star loops alone, on a grid zeroed outside the timing.
void Stamping(benchmark::State& state, const SimulationTexts& texts, bool literal) {
    const StarPlan plan = PlanOf(texts);
    IntensityGrid grid = ZeroGrid(plan.size);
    for (auto _ : state) {
        state.PauseTiming();
        for (int32_t x = 0; x < plan.size.width; ++x)
            std::fill_n(grid.Column(x), plan.size.height, 0);
        Generator generator;
        generator.Seed(1);
        state.ResumeTiming();
        if (literal) {
            reference::DrawAndStampLiterally(grid, plan, generator);
        } else {
            SynthesisProgress progress;
            benchmark::DoNotOptimize(StarFieldJob(grid, plan, generator).Run(progress));
        }
    }
}

} // namespace

BENCHMARK(Floor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(WholePicture, Defaults, kDefaults, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(WholePicture, LongFocal, kLongFocal, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(WholePicture, LongFocalLiteral, kLongFocal, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(Stamping, LongFocal, kLongFocal, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Stamping, LongFocalLiteral, kLongFocal, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// Freed memory stays in the process, so that every iteration after the first
// reuses pages already touched: first-touch page faults cost the same for the
// floor and the syntheses but vary widely between machines (about 12 us a
// page on a busy virtual machine, some 400 ms for a 4000 x 4000 synthesis).
int main(int argc, char** argv) {
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
