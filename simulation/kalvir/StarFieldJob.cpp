#include "StarFieldJob.h"

#include "StarDrawer.h"
#include "StarSequence.h"
#include "StarStamper.h"

#include "platform/core/Exceptions.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <vector>

namespace {

// The cost of drawing a star, in units of one pixel addition.
constexpr int64_t kDrawUnits = 32;
// Stars drawn between looks at the cancel flag.
constexpr int32_t kCheckEvery = 256;
// Stars with light held at once; more are stamped in batches.
constexpr size_t kBatchStars = size_t{1} << 20;

// The expected pixels lit by one star of the kind, averaged over a sample of
// brightness draws: the lit disc, where (r2 s^2)^2 <= E - 1, within the
// square of radius R and the picture.
double ExpectedCoverage(StarKind kind, const StarPlan& plan) {
    const double s = std::fabs(plan.pixelScale);
    const double picture = static_cast<double>(plan.size.width) * plan.size.height;
    const double scale = kind == StarKind::Bright ? 40000 : 1000;
    constexpr int32_t kStep = 8;
    double sum = 0;
    for (int32_t draw = 0; draw < 32768; draw += kStep) {
        const double e = std::trunc(std::pow(draw / 32768.0 + 0.01, 14.0) * scale);
        if (e < 1)
            continue;
        const double side = 2 * (e * 0.01 / s + 5) + 1;
        // E = 1 lights the centre alone (and s * s may underflow to 0).
        const double disc = e < 2 ? 1 : std::numbers::pi * std::sqrt(e - 1) / (s * s) + 1;
        sum += std::min({disc, side * side, picture});
    }
    return sum * kStep / 32768;
}

// Draws the plan's stars in their order and hands each to visit, looking at
// the cancel flag every kCheckEvery stars and counting the drawing as work;
// false when cancel is requested or visit returns false.
template <typename Visit>
bool ForEachStar(const StarPlan& plan, StarDrawer& drawer, Generator& generator,
                 SynthesisProgress& progress, Visit visit) {
    int64_t drawn = 0; // stars drawn and not yet counted
    auto count = [&] {
        progress.Add(drawn * kDrawUnits);
        drawn = 0;
    };
    const bool done = ForEachPlannedStar(
        plan, drawer, generator,
        [&](int32_t i) {
            if (i % kCheckEvery != 0)
                return true;
            count();
            return !progress.CancelRequested();
        },
        [&](StarKind, const Star& star) {
            ++drawn;
            return visit(star);
        });
    count();
    return done;
}

} // namespace

StarFieldJob::StarFieldJob(LightTarget& target, const StarPlan& plan, Generator& generator)
    : target_(target), plan_(plan), generator_(generator) {}

int64_t StarFieldJob::EstimatedWork() const {
    const int64_t faint = std::max(plan_.faintStars, 0);
    const int64_t bright = std::max(plan_.brightStars, 0);
    double work = 2.0 * kDrawUnits * static_cast<double>(faint + bright);
    if (plan_.pixelScale != 0) // otherwise the first star fails
        work += static_cast<double>(faint) * ExpectedCoverage(StarKind::Faint, plan_) +
                static_cast<double>(bright) * ExpectedCoverage(StarKind::Bright, plan_);
    return static_cast<int64_t>(std::min(work, 9e18));
}

bool StarFieldJob::Run(SynthesisProgress& progress) {
    const uint32_t start = generator_.State();
    try {
        progress.SetTotal(EstimatedWork());
        StarDrawer drawer(plan_.size, plan_.pixelScale);
        StarStamper stamper(target_, plan_.pixelScale);

        // First pass: take the draws as the star loops do, raising any error at
        // the star where it arises, and measure the exact work for the progress.
        int64_t total = 0;
        if (!ForEachStar(plan_, drawer, generator_, progress, [&](const Star& star) {
                total += 2 * kDrawUnits + stamper.Coverage(star);
                return true;
            })) {
            generator_.Restore(start);
            return false;
        }
        progress.SetTotal(total);

        // Second pass: the same stars again from a copy of the generator,
        // stamped in batches so that memory stays bounded for any density.
        Generator replay;
        replay.Restore(start);
        std::vector<Star> batch;
        auto stampBatch = [&] {
            const bool done = stamper.Stamp(batch, progress);
            batch.clear();
            return done;
        };
        const bool finished = ForEachStar(plan_, drawer, replay, progress,
                                          [&](const Star& star) {
                                              if (star.brightness > 0 && star.radius >= 0)
                                                  batch.push_back(star);
                                              return batch.size() < kBatchStars || stampBatch();
                                          }) &&
                              stampBatch();
        if (!finished)
            generator_.Restore(start);
        return finished;
    } catch (const std::bad_alloc&) {
        generator_.Restore(start);
        throw EOutOfMemory();
    }
}
