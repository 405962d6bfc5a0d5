#include "StarProfile.h"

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

} // namespace profile
