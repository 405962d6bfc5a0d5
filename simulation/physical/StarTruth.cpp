#include "StarTruth.h"

#include "PhysicalPsf.h"

#include <algorithm>

std::vector<StarTruth> StarTruths(const PhysicalPlan& plan) {
    const MoffatPsf psf(plan.optics);
    const int32_t width = plan.optics.size.width;
    const int32_t height = plan.optics.size.height;
    StarStamp stamp;
    std::vector<StarTruth> truths;
    truths.reserve(plan.stars.size());
    for (const PhysicalStar& star : plan.stars) {
        psf.Render(star, stamp);
        StarTruth truth;
        truth.peak = *std::max_element(stamp.values.begin(), stamp.values.end());
        truth.cut = stamp.left < 1 || stamp.bottom < 1 || stamp.left + stamp.width - 1 > width ||
                    stamp.bottom + stamp.height - 1 > height;
        // The sum in the order the frame adds the pixels: row by row from the bottom.
        const int32_t rowLow = std::max(stamp.bottom, 1);
        const int32_t rowHigh = std::min(stamp.bottom + stamp.height - 1, height);
        const int32_t columnLow = std::max(stamp.left, 1);
        const int32_t columnHigh = std::min(stamp.left + stamp.width - 1, width);
        for (int32_t y = rowLow; y <= rowHigh; ++y)
            for (int32_t x = columnLow; x <= columnHigh; ++x)
                truth.inFrame += stamp.values[static_cast<size_t>(y - stamp.bottom) * stamp.width +
                                              static_cast<size_t>(x - stamp.left)];
        truths.push_back(truth);
    }
    return truths;
}
