// The light a star of brightness E adds to a pixel at squared distance r2 from
// its centre: trunc(E / q) with q = 1 + (r2 * s * s)^2, where d = r2 * s * s
// and q are each rounded to double as they are stored, and the quotient is
// taken in extended precision. The value depends on r2 alone and never grows
// with it, which is what lets the synthesis tabulate it and stop at the last
// squared distance that still receives light.
#pragma once

#include <cstdint>
#include <span>

namespace profile {

// q for a squared distance. The caller guarantees that d and q fit a double
// (StarDrawer checks the largest square a star walks); r2 < 2^63 is exact in
// extended precision.
[[nodiscard]] inline double Denominator(int64_t r2, double pixelScale) {
    const double d = static_cast<double>(static_cast<long double>(r2) * pixelScale * pixelScale);
    return static_cast<double>(static_cast<long double>(d) * d + 1);
}

// trunc(E / q) in extended precision, for 0 <= E < 2^31 and q >= 1.
// The double quotient gives the same truncation whenever it is not a whole
// number: both roundings are monotone and whole numbers are exact in both
// formats, so a double quotient strictly between k and k+1 puts the exact and
// the extended quotients there too. Only whole double quotients need the
// extended division, where the exact value may lie just below.
[[nodiscard]] inline int32_t Light(int32_t brightness, double denominator) {
    const double quick = brightness / denominator;
    const auto whole = static_cast<int32_t>(quick);
    if (quick != whole)
        return whole;
    return static_cast<int32_t>(static_cast<long double>(brightness) / denominator);
}

// The largest r2 in [0, limit] that still receives light (Light >= 1), for
// E >= 1, whose centre (q = 1) receives E. Binary search on the monotone profile.
[[nodiscard]] int64_t LastLitSquare(int32_t brightness, double pixelScale, int64_t limit);

// The largest r2 in [0, limit] whose light is at least `level`, for
// 1 <= level <= E (the centre receives E). The search starts from the real
// solution of E / q = level and widens from there, so it takes a few
// divisions where the estimate is close and still finds the exact answer
// where it is not. known[r2], where given, is Denominator(r2, pixelScale).
[[nodiscard]] int64_t LastSquareWithLight(int32_t brightness, int32_t level, double pixelScale,
                                          int64_t limit, std::span<const double> known = {});

} // namespace profile
