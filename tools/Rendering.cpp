#include "Rendering.h"

#include "StarSequence.h"

#include "platform/Exceptions.h"

#include <algorithm>
#include <new>

namespace {

// Takes the draws of the pictures before the requested one. Their stamps are
// not needed: stamping takes no draws and cannot fail where drawing has not.
void SkipEarlierPictures(const StarPlan& plan, int32_t pictures, Generator& generator) {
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

Rendering RenderPicture(const RenderRequest& request, const StarRunner& runStars) {
    // The star command's order: size, refusal, grid, then the other texts.
    const ImageSize size = ImageSizeFromTexts(request.texts, request.binningFactor);
    if (const auto refusal = SizeRefusal(size))
        throw Exception(*refusal);
    IntensityGrid grid;
    if (!grid.Allocate(size.width, size.height))
        throw EOutOfMemory();
    Rendering rendering;
    rendering.plan = PlanStars(size, request.texts, request.binningFactor);
    rendering.starsFrom = SeededGenerator(1);
    SkipEarlierPictures(rendering.plan, request.index - 1, rendering.starsFrom);

    Generator generator = rendering.starsFrom;
    StarFieldJob job(grid, rendering.plan, generator);
    runStars(job);
    if (request.keepRawGrid)
        rendering.rawGrid = RawRows(grid);
    rendering.picture = MakeGreyPicture(grid);
    return rendering;
}
