#include "CosmicRays.h"

#include "PhysicalRandom.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

namespace {

// Steps along a track's projection on the chip, pixels: fine enough that
// each pixel it crosses receives its share of the charge.
constexpr double kTrackStep = 0.05;
// Width of the energy-loss fluctuation about the most probable value, as
// the scale of a Moyal distribution (the Landau distribution's
// approximation), and the factors it is held to.
constexpr double kLossWidth = 0.15;
constexpr double kLowestLoss = 0.5;
constexpr double kHighestLoss = 5;

// One event's track: entry point on the chip, zenith angle from the flux of
// cos^2 per solid angle through a horizontal surface (cos theta = U^(1/4)),
// azimuth uniform, its charge spread in equal parts along the projection.
void AddTrack(RandomStream& random, const PhysicalOptics& optics,
              std::map<std::pair<int32_t, int32_t>, double>& charge) {
    const int32_t width = optics.size.width, height = optics.size.height;
    const double x0 = 0.5 + random.Uniform() * width;
    const double y0 = 0.5 + random.Uniform() * height;
    const double cosZenith = std::pow(random.OpenUniform(), 0.25);
    const double tanZenith =
        std::min(std::sqrt(1 - cosZenith * cosZenith) / cosZenith, kMaxTanZenith);
    const double azimuth = 2 * std::numbers::pi * random.Uniform();
    const double z = random.Normal();
    const double moyal = -std::log(std::max(z * z, 1e-300)); // Moyal from a normal number
    const double loss = std::clamp(1 + kLossWidth * moyal, kLowestLoss, kHighestLoss);
    const double path = kDepletedDepth * std::sqrt(1 + tanZenith * tanZenith); // micrometres
    const double electrons = kPairsPerMicrometre * path * loss;
    const double length = kDepletedDepth * tanZenith / optics.pixelSize; // pixels on the chip
    const auto steps = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(length / kTrackStep)));
    const double dx = std::cos(azimuth) * length, dy = std::sin(azimuth) * length;
    for (int64_t i = 0; i < steps; ++i) {
        const double t = (static_cast<double>(i) + 0.5) / static_cast<double>(steps) - 0.5;
        const auto column = static_cast<int32_t>(std::floor(x0 + t * dx + 0.5));
        const auto row = static_cast<int32_t>(std::floor(y0 + t * dy + 0.5));
        if (column >= 1 && column <= width && row >= 1 && row <= height)
            charge[{row, column}] += electrons / static_cast<double>(steps);
    }
}

} // namespace

CosmicRays DrawCosmicRays(const PhysicalOptics& optics, double rate, double seconds,
                          uint64_t noiseSeed) {
    const double centimetres = optics.pixelSize * 1e-4;
    const double area = optics.size.width * centimetres * optics.size.height * centimetres;
    CosmicRays rays;
    RandomStream random(noiseSeed, 0);
    rays.events = random.Poisson(rate * area * seconds);
    std::map<std::pair<int32_t, int32_t>, double> charge;
    for (int64_t i = 0; i < rays.events; ++i)
        AddTrack(random, optics, charge);
    rays.hits.reserve(charge.size());
    for (const auto& [pixel, electrons] : charge)
        rays.hits.push_back({pixel.first, pixel.second, static_cast<float>(electrons)});
    return rays;
}

std::span<const CosmicHit> HitsInRows(std::span<const CosmicHit> hits, int32_t first,
                                      int32_t rows) {
    const auto low = std::lower_bound(hits.begin(), hits.end(), first,
                                      [](const CosmicHit& h, int32_t r) { return h.row < r; });
    const auto high = std::lower_bound(low, hits.end(), first + rows,
                                       [](const CosmicHit& h, int32_t r) { return h.row < r; });
    return {low, high};
}
