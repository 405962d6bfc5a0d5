#include "StarDrawer.h"

#include "platform/core/Numbers.h"

#include <cmath>

namespace {

constexpr int32_t kDraws = 32768;
constexpr int32_t kMaxBrightness = 45959;

} // namespace

StarDrawer::StarDrawer(ImageSize size, double pixelScale)
    : size_(size), pixelScale_(pixelScale), brightness_{std::vector<int32_t>(kDraws, -1),
                                                        std::vector<int32_t>(kDraws, -1)},
      radius_(kMaxBrightness + 1, -1) {}

Star StarDrawer::Draw(Generator& generator, StarKind kind) {
    Star star;
    // r * W fits 32 bits for sides up to 65536; the quotient of non-negative
    // numbers truncates the same as the real division.
    star.x = generator.Draw() * size_.width / kDraws;
    star.y = generator.Draw() * size_.height / kDraws;
    star.brightness = Brightness(generator.Draw(), kind);
    star.radius = Radius(star.brightness);
    CheckSquare(star.radius);
    return star;
}

int32_t StarDrawer::Brightness(int32_t draw, StarKind kind) {
    int32_t& known = brightness_[kind == StarKind::Bright][draw];
    if (known < 0) {
        const double u = static_cast<double>(static_cast<long double>(draw) / kDraws + 0.01L);
        const long double scale = kind == StarKind::Bright ? 40000 : 1000;
        known = static_cast<int32_t>(static_cast<long double>(std::pow(u, 14.0)) * scale);
    }
    return known;
}

int32_t StarDrawer::Radius(int32_t brightness) {
    int32_t& known = radius_[brightness];
    if (known < 0) {
        const int32_t radius = checked::Trunc(checked::Div(brightness * 0.01L, pixelScale_) + 5);
        if (radius < 0)
            return radius; // a negative s: the stamp walks nothing; not memoised
        known = radius;
    }
    return known;
}

void StarDrawer::CheckSquare(int32_t radius) {
    if (radius <= checkedRadius_)
        return;
    // d and q grow with r2, so the corner of the square has the largest.
    const int64_t corner = 2 * int64_t{radius} * radius;
    const double d = checked::Store(static_cast<long double>(corner) * pixelScale_ * pixelScale_);
    (void)checked::Store(static_cast<long double>(d) * d + 1);
    checkedRadius_ = radius;
}
