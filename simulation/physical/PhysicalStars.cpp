#include "PhysicalStars.h"

#include "PhysicalRandom.h"

#include <cmath>

namespace {

// The magnitudes of the luminosity function: d log N / d m = slope between
// the limits, read at a uniform number.
class MagnitudeDraw {
public:
    explicit MagnitudeDraw(const PhysicalSettings& settings)
        : bright_(settings.brightLimit), faint_(settings.faintLimit), slope_(settings.slope),
          flat_(settings.slope == 0 || settings.faintLimit == settings.brightLimit),
          low_(std::pow(10.0, slope_ * bright_)), high_(std::pow(10.0, slope_ * faint_)) {}

    [[nodiscard]] double At(double u) const {
        if (flat_)
            return bright_ + u * (faint_ - bright_);
        return std::log10(low_ + u * (high_ - low_)) / slope_;
    }

private:
    double bright_, faint_, slope_;
    bool flat_;
    double low_, high_; // 10^(slope m) at the limits
};

} // namespace

int64_t PhysicalStarCount(const PhysicalOptics& optics, const PhysicalSettings& settings) {
    return static_cast<int64_t>(std::floor(settings.density * optics.areaSquareDegrees + 0.5));
}

std::vector<PhysicalStar> DrawPhysicalStars(const PhysicalOptics& optics,
                                            const PhysicalSettings& settings) {
    RandomStream random(settings.seed, 0);
    const MagnitudeDraw magnitude(settings);
    std::vector<PhysicalStar> stars(static_cast<size_t>(PhysicalStarCount(optics, settings)));
    for (PhysicalStar& star : stars) {
        star.x = 0.5 + random.Uniform() * optics.size.width;
        star.y = 0.5 + random.Uniform() * optics.size.height;
        star.magnitude = magnitude.At(random.Uniform());
        star.electrons = StarElectrons(optics, settings, star.magnitude);
    }
    return stars;
}
