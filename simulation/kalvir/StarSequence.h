// The order in which a synthesis draws its stars: the faint population first,
// then the bright one, three draws each. The synthesis, the list of a
// picture's stars and the stepping over earlier pictures all walk the stars
// through this one function, so their draws are the same by construction.
#pragma once

#include "Generator.h"
#include "StarDrawer.h"
#include "StarPlan.h"

#include <cstdint>

// Walks the plan's stars in order: before drawing star i of a kind it asks
// proceed(i), then draws it (three draws of the generator) and hands it to
// visit(kind, star). Stops as soon as either returns false, and then returns
// false. Raises what StarDrawer::Draw raises, with the draws up to and
// including the failing star taken.
template <typename Proceed, typename Visit>
bool ForEachPlannedStar(const StarPlan& plan, StarDrawer& drawer, Generator& generator,
                        Proceed&& proceed, Visit&& visit) {
    for (const StarKind kind : {StarKind::Faint, StarKind::Bright}) {
        const int32_t count = kind == StarKind::Faint ? plan.faintStars : plan.brightStars;
        for (int32_t i = 0; i < count; ++i) {
            if (!proceed(i))
                return false;
            if (!visit(kind, drawer.Draw(generator, kind)))
                return false;
        }
    }
    return true;
}

// Every star of the plan, none skipped: visit(kind, star) returns nothing.
template <typename Visit>
void ForEachPlannedStar(const StarPlan& plan, Generator& generator, Visit&& visit) {
    StarDrawer drawer(plan.size, plan.pixelScale);
    ForEachPlannedStar(
        plan, drawer, generator, [](int32_t) { return true; },
        [&](StarKind kind, const Star& star) {
            visit(kind, star);
            return true;
        });
}
