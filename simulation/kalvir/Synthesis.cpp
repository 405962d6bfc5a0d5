#include "Synthesis.h"

#include "IntensityGrid.h"
#include "StarSequence.h"

#include "platform/core/Exceptions.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace {

void SkipPictures(const StarPlan& plan, int32_t pictures, Generator& generator) {
    for (int32_t k = 1; k <= pictures; ++k) {
        try {
            ForEachPlannedStar(plan, generator, [](StarKind, const Star&) {});
        } catch (const Exception& e) {
            throw Exception("picture " + std::to_string(k) + ": " + e.Message());
        }
    }
}

std::vector<int32_t> RawRows(const IntensityGrid& grid) {
    const auto width = static_cast<size_t>(grid.Columns());
    std::vector<int32_t> rows;
    try {
        rows.resize(width * static_cast<size_t>(grid.Rows()));
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
    for (int32_t x = 0; x < grid.Columns(); ++x) {
        const int32_t* column = grid.Column(x);
        for (int32_t y = 0; y < grid.Rows(); ++y)
            rows[static_cast<size_t>(y) * width + static_cast<size_t>(x)] =
                std::min(column[y], INT32_MAX - kSkyBackground) + kSkyBackground;
    }
    return rows;
}

} // namespace

bool RunStarsHere(StarFieldJob& job) {
    SynthesisProgress progress;
    return job.Run(progress);
}

Synthesis::Synthesis(const SimulationTexts& texts, int32_t binningFactor)
    : texts_(texts), binningFactor_(binningFactor),
      size_(ImageSizeFromTexts(texts, binningFactor)) {}

std::optional<StarField> Synthesis::Run(Generator& generator, const StarRunner& runStars,
                                        const SynthesisOptions& options) const {
    if (const auto refusal = Refusal())
        throw Exception(*refusal);
    // The 32-bit grid only where its values are shown; the picture alone is
    // accumulated in its own bytes (see GreyAccumulator).
    IntensityGrid grid;
    std::optional<GreyAccumulator> levels;
    if (options.keepRawGrid) {
        if (!grid.Allocate(size_.width, size_.height))
            throw EOutOfMemory();
    } else {
        levels.emplace(size_.width, size_.height);
    }
    StarField field;
    field.plan = PlanStars(size_, texts_, binningFactor_);
    SkipPictures(field.plan, options.skipPictures, generator);
    field.starsFrom = generator;
    StarFieldJob job(levels ? static_cast<LightTarget&>(*levels) : grid, field.plan, generator);
    if (!runStars(job))
        return std::nullopt;
    if (levels) {
        field.picture = levels->Take();
        return field;
    }
    field.rawGrid = RawRows(grid);
    field.picture = MakeGreyPicture(grid);
    return field;
}

StarField SynthesiseHere(const SimulationTexts& texts, int32_t binningFactor, Generator& generator,
                         const SynthesisOptions& options) {
    auto field = Synthesis(texts, binningFactor).Run(generator, &RunStarsHere, options);
    if (!field)
        throw std::logic_error("a synthesis that nobody can cancel was cancelled");
    return std::move(*field);
}
