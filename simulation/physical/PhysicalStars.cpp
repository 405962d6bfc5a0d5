#include "PhysicalStars.h"

#include "PhysicalRandom.h"

#include <cmath>

namespace {

double MagnitudeAt(const PhysicalSettings& settings, double u) {
    const double bright = settings.brightLimit;
    const double faint = settings.faintLimit;
    if (settings.slope == 0 || faint == bright)
        return bright + u * (faint - bright);
    const double low = std::pow(10.0, settings.slope * bright);
    const double high = std::pow(10.0, settings.slope * faint);
    return std::log10(low + u * (high - low)) / settings.slope;
}

} // namespace

int64_t PhysicalStarCount(const PhysicalOptics& optics, const PhysicalSettings& settings) {
    return static_cast<int64_t>(std::floor(settings.density * optics.areaSquareDegrees + 0.5));
}

std::vector<PhysicalStar> DrawPhysicalStars(const PhysicalOptics& optics,
                                            const PhysicalSettings& settings) {
    RandomStream random(settings.seed, 0);
    std::vector<PhysicalStar> stars(static_cast<size_t>(PhysicalStarCount(optics, settings)));
    for (PhysicalStar& star : stars) {
        star.x = 0.5 + random.Uniform() * optics.size.width;
        star.y = 0.5 + random.Uniform() * optics.size.height;
        star.magnitude = MagnitudeAt(settings, random.Uniform());
        star.electrons = StarElectrons(optics, settings, star.magnitude);
    }
    return stars;
}
