// The star loops written the straightforward way, as the yardstick for the
// fast stamping in tests and benchmarks: each star drawn and then its whole
// square walked, dx outer and dy inner, with the light computed at every
// offset and added where the pixel lies inside the picture.
#pragma once

#include "simulation/kalvir/Generator.h"
#include "simulation/kalvir/IntensityGrid.h"
#include "simulation/kalvir/StarDrawer.h"
#include "simulation/kalvir/StarPlan.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace reference {

inline void StampLiterally(IntensityGrid& grid, const Star& star, double s) {
    const int64_t r = star.radius;
    for (int64_t dx = -r; dx <= r; ++dx) {
        for (int64_t dy = -r; dy <= r; ++dy) {
            const int64_t r2 = dx * dx + dy * dy;
            // StarDrawer has checked that d and q fit a double over the square.
            const auto d = static_cast<double>(static_cast<long double>(r2) * s * s);
            const auto q = static_cast<double>(static_cast<long double>(d) * d + 1);
            const int64_t x = star.x + dx;
            const int64_t y = star.y + dy;
            if (0 < x && x < grid.Columns() && 0 < y && y < grid.Rows()) {
                int32_t& v = grid.Column(static_cast<int32_t>(x))[y];
                // trunc before the conversion: exact, and the plain conversion's
                // switches of the x87 rounding mode made this loop many times
                // slower in some processes.
                const auto light =
                    static_cast<int64_t>(std::trunc(star.brightness / static_cast<long double>(q)));
                v = static_cast<int32_t>(std::min<int64_t>(int64_t{v} + light, INT32_MAX));
            }
        }
    }
}

// Faint stars, then bright ones, each stamped as soon as it is drawn.
inline void DrawAndStampLiterally(IntensityGrid& grid, const StarPlan& plan, Generator& generator) {
    StarDrawer drawer(plan.size, plan.pixelScale);
    for (int32_t i = 0; i < plan.faintStars; ++i)
        StampLiterally(grid, drawer.Draw(generator, StarKind::Faint), plan.pixelScale);
    for (int32_t i = 0; i < plan.brightStars; ++i)
        StampLiterally(grid, drawer.Draw(generator, StarKind::Bright), plan.pixelScale);
}

} // namespace reference
