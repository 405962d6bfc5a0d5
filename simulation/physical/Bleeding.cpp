#include "Bleeding.h"

#include "PhysicalPsf.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr int32_t kTile = 64; // side of the squares the search for full pixels screens

// The rectangle of FITS pixels a star's stamp covers.
struct Rect {
    int32_t left, bottom, right, top;
};

Rect StampRect(const MoffatPsf& psf, const PhysicalStar& star) {
    const int32_t radius = psf.Radius(star.electrons);
    const auto x = static_cast<int32_t>(std::floor(star.x + 0.5));
    const auto y = static_cast<int32_t>(std::floor(star.y + 0.5));
    return {x - radius, y - radius, x + radius, y + radius};
}

// The most electrons any one pixel of the star's stamp can get: the
// profile's central density over the share of the plane the stamp holds
// (at least the circle of its radius), with 2 % to spare for the
// quadrature, and never more than the star.
double PeakBound(const PhysicalOptics& optics, const MoffatPsf& psf, const PhysicalStar& star) {
    const double alpha = optics.moffatAlpha;
    const double density = (kMoffatBeta - 1) / (std::numbers::pi * alpha * alpha);
    const double held = MoffatEnclosed(optics, psf.Radius(star.electrons));
    return star.electrons * std::min(1.0, 1.02 * density / held);
}

// Adds the stamp's electrons to the pixels of `values` (rows of `width`
// from FITS pixel (left, bottom)) it covers, and calls seen(pixel, value)
// for each, so that the caller can tell which star gave a pixel the most.
template <typename Seen>
void AddStamp(const StarStamp& stamp, Rect area, std::vector<float>& values, Seen&& seen) {
    const int32_t width = area.right - area.left + 1;
    const int32_t rowLow = std::max(stamp.bottom, area.bottom);
    const int32_t rowHigh = std::min(stamp.bottom + stamp.side - 1, area.top);
    const int32_t columnLow = std::max(stamp.left, area.left);
    const int32_t columnHigh = std::min(stamp.left + stamp.side - 1, area.right);
    for (int32_t y = rowLow; y <= rowHigh; ++y)
        for (int32_t x = columnLow; x <= columnHigh; ++x) {
            const float value = stamp.values[static_cast<size_t>(y - stamp.bottom) * stamp.side +
                                             static_cast<size_t>(x - stamp.left)];
            const size_t at =
                static_cast<size_t>(y - area.bottom) * width + static_cast<size_t>(x - area.left);
            values[at] += value;
            seen(at, value);
        }
}

bool Overlaps(Rect a, Rect b) {
    return a.left <= b.right && b.left <= a.right && a.bottom <= b.top && b.bottom <= a.top;
}

// Spills a column's charge (rows from the bottom): every pixel above
// `capacity` keeps the capacity, half of its excess flows up and half down
// into the nearest pixels with room. What runs off either end is lost.
void SpillColumn(std::vector<double>& charge, double capacity) {
    const size_t n = charge.size();
    std::vector<double> half(n, 0.0); // what each pixel sends each way
    for (size_t y = 0; y < n; ++y)
        if (charge[y] > capacity) {
            half[y] = (charge[y] - capacity) / 2;
            charge[y] = capacity;
        }
    const auto take = [&](size_t y, double& carried) {
        const double room = capacity - charge[y];
        if (carried >= room) {
            carried -= room;
            charge[y] = capacity;
        } else {
            charge[y] += carried;
            carried = 0;
        }
    };
    double up = 0;
    for (size_t y = 0; y < n; ++y) {
        take(y, up);
        up += half[y];
    }
    double down = 0;
    for (size_t y = n; y-- > 0;) {
        take(y, down);
        down += half[y];
    }
}

} // namespace

Bleeding::Bleeding(const PhysicalPlan& plan, const PhysicalSettings& settings)
    : bleeds_(plan.stars.size(), 0) {
    const int32_t width = plan.optics.size.width;
    const int32_t height = plan.optics.size.height;
    bands_.resize(static_cast<size_t>((height + kBandRows - 1) / kBandRows));
    const double background = plan.optics.skyElectrons + plan.optics.darkElectrons;
    const double fullWell = settings.fullWell;
    if (background >= fullWell || plan.stars.empty())
        return;
    const MoffatPsf psf(plan.optics);
    std::vector<Rect> rects;
    rects.reserve(plan.stars.size());
    for (const PhysicalStar& star : plan.stars)
        rects.push_back(StampRect(psf, star));

    // The squares where the stars' largest pixels together could fill a well.
    const int32_t tilesX = (width + kTile - 1) / kTile, tilesY = (height + kTile - 1) / kTile;
    std::vector<double> bound(static_cast<size_t>(tilesX) * tilesY, background);
    for (size_t i = 0; i < plan.stars.size(); ++i) {
        const Rect r = rects[i];
        const double peak = PeakBound(plan.optics, psf, plan.stars[i]);
        for (int32_t ty = std::max(r.bottom - 1, 0) / kTile;
             ty <= std::min(r.top - 1, height - 1) / kTile && r.top >= 1; ++ty)
            for (int32_t tx = std::max(r.left - 1, 0) / kTile;
                 tx <= std::min(r.right - 1, width - 1) / kTile && r.right >= 1; ++tx)
                bound[static_cast<size_t>(ty) * tilesX + tx] += peak;
    }

    // Their exact noiseless charge, and the star giving each pixel the most.
    StarStamp stamp;
    std::vector<int32_t> columnsOver;
    for (int32_t ty = 0; ty < tilesY; ++ty)
        for (int32_t tx = 0; tx < tilesX; ++tx) {
            if (bound[static_cast<size_t>(ty) * tilesX + tx] <= fullWell)
                continue;
            const Rect tile{tx * kTile + 1, ty * kTile + 1, std::min((tx + 1) * kTile, width),
                            std::min((ty + 1) * kTile, height)};
            const size_t pixels = static_cast<size_t>(tile.right - tile.left + 1) *
                                  static_cast<size_t>(tile.top - tile.bottom + 1);
            std::vector<float> charge(pixels, static_cast<float>(background));
            std::vector<float> most(pixels, 0.0f);
            std::vector<uint32_t> giver(pixels, 0);
            for (size_t i = 0; i < plan.stars.size(); ++i) {
                if (!Overlaps(rects[i], tile))
                    continue;
                psf.Render(plan.stars[i], stamp);
                AddStamp(stamp, tile, charge, [&](size_t at, float value) {
                    if (value > most[at]) {
                        most[at] = value;
                        giver[at] = static_cast<uint32_t>(i);
                    }
                });
            }
            const int32_t tileWidth = tile.right - tile.left + 1;
            for (size_t at = 0; at < pixels; ++at)
                if (charge[at] > fullWell) {
                    bleeds_[giver[at]] = 1;
                    columnsOver.push_back(tile.left + static_cast<int32_t>(at % tileWidth));
                }
        }
    std::sort(columnsOver.begin(), columnsOver.end());
    columnsOver.erase(std::unique(columnsOver.begin(), columnsOver.end()), columnsOver.end());

    // The whole charge of each overflowing column, spilled.
    std::vector<float> column;
    std::vector<double> spilled;
    for (const int32_t x : columnsOver) {
        const Rect line{x, 1, x, height};
        column.assign(static_cast<size_t>(height), static_cast<float>(background));
        for (size_t i = 0; i < plan.stars.size(); ++i)
            if (Overlaps(rects[i], line)) {
                psf.Render(plan.stars[i], stamp);
                AddStamp(stamp, line, column, [](size_t, float) {});
            }
        spilled.assign(column.begin(), column.end());
        SpillColumn(spilled, fullWell);
        for (int32_t y = 1; y <= height; ++y) {
            const size_t at = static_cast<size_t>(y - 1);
            const bool full = spilled[at] >= fullWell;
            const double flowed = spilled[at] - column[at];
            if (!full && !(flowed > 0))
                continue;
            const int32_t band = (y - 1) / kBandRows;
            const auto index = static_cast<uint32_t>((y - 1 - band * kBandRows) * width + x - 1);
            bands_[static_cast<size_t>(band)].push_back(
                {index, full, full ? 0.0f : static_cast<float>(flowed)});
        }
    }
    for (std::vector<BledPixel>& pixels : bands_)
        std::sort(pixels.begin(), pixels.end(),
                  [](const BledPixel& a, const BledPixel& b) { return a.index < b.index; });
}

std::span<const BledPixel> Bleeding::Band(int32_t band) const {
    return bands_[static_cast<size_t>(band)];
}
