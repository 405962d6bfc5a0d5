// Loading a catalogue of a million rows for --catalog: parsing the CSV text
// and placing its stars on a 4000 x 4000 frame through the WCS. The goal is
// under a second for both together.
#include "simulation/physical/PhysicalRandom.h"
#include "simulation/physical/StarCatalog.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kRows = 1000000;

// A survey export's shape: an id, ra, dec, two magnitudes and a flag, the
// stars spread over a 4 x 4 degree patch around (150, 30) so that about
// four in five fall outside the frame of 1 x 1 degree.
const std::string& MillionRows() {
    static const std::string text = [] {
        std::string out = "source_id,ra,dec,mag,bmag,flag\n";
        RandomStream random(1, 0);
        char line[128];
        for (int i = 0; i < kRows; ++i) {
            const int n = std::snprintf(line, sizeof line, "%d,%.8f,%.8f,%.3f,%.3f,0\n", i,
                                        148 + 4 * random.Uniform(), 28 + 4 * random.Uniform(),
                                        10 + 8 * random.Uniform(), 11 + 8 * random.Uniform());
            out.append(line, static_cast<size_t>(n));
        }
        return out;
    }();
    return text;
}

// Reading the rows alone.
void BM_ReadMillionRows(benchmark::State& state) {
    const std::string& text = MillionRows();
    for (auto _ : state) {
        double sum = 0;
        ForEachCatalogRow({text, "mag", "bench.csv"},
                          [&](const CatalogStar& star) { sum += star.magnitude; });
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ReadMillionRows)->Unit(benchmark::kMillisecond);

// Reading them and placing their stars: what --catalog does before the frame.
void BM_LoadMillionRows(benchmark::State& state) {
    const StarCatalogText catalog{MillionRows(), "mag", "bench.csv"};
    PhysicalSettings settings;
    settings.centerRa = 150;
    settings.centerDec = 30;
    settings.distortion = 0.02;
    const SimulationTexts texts;
    const PhysicalOptics optics = DeriveOptics({4000, 4000}, 1, texts, settings);
    for (auto _ : state)
        benchmark::DoNotOptimize(CatalogStarsOnFrame(optics, settings, catalog));
}
BENCHMARK(BM_LoadMillionRows)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
