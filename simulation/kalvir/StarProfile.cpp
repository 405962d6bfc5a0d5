#include "StarProfile.h"

#include <algorithm>
#include <cmath>

namespace profile {

int64_t LastLitSquare(int32_t brightness, double pixelScale, int64_t limit) {
    int64_t lit = 0;      // receives light (the centre, q = 1, gets E >= 1)
    int64_t dark = limit; // candidate upper end
    if (Light(brightness, Denominator(limit, pixelScale)) >= 1)
        return limit;
    while (dark - lit > 1) {
        const int64_t mid = lit + (dark - lit) / 2;
        if (Light(brightness, Denominator(mid, pixelScale)) >= 1)
            lit = mid;
        else
            dark = mid;
    }
    return lit;
}

int64_t LastSquareWithLight(int32_t brightness, int32_t level, double pixelScale, int64_t limit,
                            std::span<const double> known) {
    auto lit = [&](int64_t r2) {
        const double q = r2 < static_cast<int64_t>(known.size()) ? known[static_cast<size_t>(r2)]
                                                                 : Denominator(r2, pixelScale);
        return Light(brightness, q) >= level;
    };
    const double estimate = std::sqrt(std::max(0.0, static_cast<double>(brightness) / level - 1)) /
                            (pixelScale * pixelScale);
    const int64_t guess = std::isfinite(estimate) && estimate < static_cast<double>(limit)
                              ? static_cast<int64_t>(std::max(0.0, estimate))
                              : limit;
    // Bracket the answer in [lo, hi): lo lit, hi dark or past the limit.
    int64_t lo = 0;
    int64_t hi = limit + 1;
    int64_t step = 1;
    if (lit(guess)) {
        lo = guess;
        while (lo + step <= limit && lit(lo + step)) {
            lo += step;
            step *= 2;
        }
        hi = std::min(lo + step, limit + 1);
    } else {
        hi = guess;
        while (hi - step > 0 && !lit(hi - step)) {
            hi -= step;
            step *= 2;
        }
        lo = std::max<int64_t>(hi - step, 0);
    }
    while (hi - lo > 1) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (lit(mid))
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

} // namespace profile
