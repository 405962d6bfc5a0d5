// The stars of one picture in the order the synthesis draws them, without
// stamping them: the faint population first, then the bright one, three draws
// each. Used to step the generator over earlier pictures and to list a
// picture's stars; the draws are exactly those StarFieldJob takes.
#pragma once

#include "simulation/Generator.h"
#include "simulation/StarDrawer.h"
#include "simulation/StarPlan.h"

#include <cstdint>

// Calls visit(kind, star) for every star of the plan, advancing the generator
// by three draws per star. Raises what StarDrawer::Draw raises, with the draws
// up to and including the failing star taken.
template <typename Visit>
void ForEachPlannedStar(const StarPlan& plan, Generator& generator, Visit&& visit) {
    StarDrawer drawer(plan.size, plan.pixelScale);
    for (const StarKind kind : {StarKind::Faint, StarKind::Bright}) {
        const int32_t count = kind == StarKind::Faint ? plan.faintStars : plan.brightStars;
        for (int32_t i = 0; i < count; ++i)
            visit(kind, drawer.Draw(generator, kind));
    }
}
