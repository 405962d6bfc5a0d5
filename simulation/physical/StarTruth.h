// What each star of a plan should measure on the frame, from its own stamp:
// its brightest pixel, the electrons that fall inside the frame, and whether
// the frame's edge cuts it. The star list states these beside the star's
// electrons on the whole plane.
#pragma once

#include "PhysicalSynthesis.h"

#include <vector>

struct StarTruth {
    double peak = 0;    // expected electrons in its brightest pixel
    double inFrame = 0; // expected electrons on the frame's pixels
    bool cut = false;   // its stamp reaches beyond the frame: some light is lost
};

// One truth per star of the plan, in its order.
[[nodiscard]] std::vector<StarTruth> StarTruths(const PhysicalPlan& plan);
