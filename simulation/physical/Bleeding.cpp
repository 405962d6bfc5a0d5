#include "Bleeding.h"

#include "PhysicalPsf.h"

#include "simulation/shared/Parallel.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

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

// The most electrons any one pixel of the star's stamp can get within the
// square of FITS pixels [left, right] x [bottom, top]: the profile's density
// where the square comes nearest the star's centre (the pixel's area is 1
// and the density falls outwards), over the share of the plane the stamp
// holds (`held`, at least the circle of its radius), with 2 % and 2e-5 of
// the star to spare for the quadrature, and never more than the star.
double PeakBound(const PhysicalOptics& optics, const PhysicalStar& star, double held, Rect square) {
    const double alpha = optics.moffatAlpha;
    const double density = (kMoffatBeta - 1) / (std::numbers::pi * alpha * alpha);
    const double dx = std::max({square.left - 0.5 - star.x, star.x - (square.right + 0.5), 0.0});
    const double dy = std::max({square.bottom - 0.5 - star.y, star.y - (square.top + 0.5), 0.0});
    const double r2 = dx * dx + dy * dy;
    const double falloff = r2 > 0 ? std::pow(1 + r2 / (alpha * alpha), -kMoffatBeta) : 1;
    return star.electrons * std::min(1.0, 1.02 * density / held * falloff + 2e-5);
}

// Adds the stamp's electrons to the pixels of `values` (rows of `width`
// from FITS pixel (left, bottom)) it covers, and calls seen(pixel, value)
// for each, so that the caller can tell which star gave a pixel the most.
template <typename Seen>
void AddStamp(const StarStamp& stamp, Rect area, std::vector<float>& values, Seen&& seen) {
    const int32_t width = area.right - area.left + 1;
    const int32_t rowLow = std::max(stamp.bottom, area.bottom);
    const int32_t rowHigh = std::min(stamp.bottom + stamp.height - 1, area.top);
    const int32_t columnLow = std::max(stamp.left, area.left);
    const int32_t columnHigh = std::min(stamp.left + stamp.width - 1, area.right);
    for (int32_t y = rowLow; y <= rowHigh; ++y)
        for (int32_t x = columnLow; x <= columnHigh; ++x) {
            const float value = stamp.values[static_cast<size_t>(y - stamp.bottom) * stamp.width +
                                             static_cast<size_t>(x - stamp.left)];
            const size_t at =
                static_cast<size_t>(y - area.bottom) * width + static_cast<size_t>(x - area.left);
            values[at] += value;
            seen(at, value);
        }
}

// The FITS rows [low, high] of one column.
struct RowSpan {
    int32_t low;
    int32_t high;
};

// For each of the `count` columns whose index columnOf gives, the stars
// whose stamps reach it within the frame's rows, in order.
std::vector<std::vector<uint32_t>> StarsOfColumns(const std::vector<Rect>& rects,
                                                  const std::vector<int32_t>& columnOf,
                                                  size_t count, int32_t height) {
    std::vector<std::vector<uint32_t>> stars(count);
    const auto width = static_cast<int32_t>(columnOf.size()) - 1;
    for (size_t i = 0; i < rects.size(); ++i) {
        const Rect& r = rects[i];
        if (r.top < 1 || r.bottom > height)
            continue;
        for (int32_t x = std::max(r.left, 1); x <= std::min(r.right, width); ++x)
            if (const int32_t k = columnOf[static_cast<size_t>(x)]; k >= 0)
                stars[static_cast<size_t>(k)].push_back(static_cast<uint32_t>(i));
    }
    return stars;
}

// What runs past either end of a spilled stretch of a column.
struct Leftover {
    double up = 0;
    double down = 0;
};

// Spills a column's charge (rows from the bottom): every pixel above
// `capacity` keeps the capacity, half of its excess flows up and half down
// into the nearest pixels with room. Returns what runs off either end.
Leftover SpillColumn(std::vector<double>& charge, double capacity) {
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
    Leftover left;
    for (size_t y = 0; y < n; ++y) {
        take(y, left.up);
        left.up += half[y];
    }
    for (size_t y = n; y-- > 0;) {
        take(y, left.down);
        left.down += half[y];
    }
    return left;
}

// The spilling of one overflowing column. Only a window of rows around its
// full pixels is summed: wide enough that what spills stays inside it or
// runs off the frame, it is widened until it is. Beyond it the column keeps
// its own charge, as without spilling, so nothing there is listed.
class ColumnSpill {
public:
    ColumnSpill(const PhysicalPlan& plan, const MoffatPsf& psf, const std::vector<Rect>& rects,
                const std::vector<StarStamp>& stamps, const std::vector<int32_t>& stampOf,
                double fullWell)
        : plan_(plan), psf_(psf), rects_(rects), stamps_(stamps), stampOf_(stampOf),
          background_(plan.optics.skyElectrons + plan.optics.darkElectrons), fullWell_(fullWell) {}

    // Column x, whose full pixels lie in the rows `over` and which the
    // stamps of `stars` reach: each pixel the spilling changes, with its band.
    [[nodiscard]] std::vector<std::pair<int32_t, BledPixel>>
    Spill(int32_t x, RowSpan over, const std::vector<uint32_t>& stars) const {
        const ImageSize size = plan_.optics.size;
        for (int32_t margin = kBandRows;; margin *= 2) {
            const RowSpan window{std::max(over.low - margin, 1),
                                 std::min(over.high + margin, size.height)};
            const std::vector<float> column = Charge(x, window, stars);
            std::vector<double> spilled(column.begin(), column.end());
            const Leftover left = SpillColumn(spilled, fullWell_);
            if ((left.up > 0 && window.high < size.height) || (left.down > 0 && window.low > 1))
                continue;
            std::vector<std::pair<int32_t, BledPixel>> changed;
            for (int32_t y = window.low; y <= window.high; ++y) {
                const auto at = static_cast<size_t>(y - window.low);
                const bool full = spilled[at] >= fullWell_;
                const double flowed = spilled[at] - column[at];
                if (!full && !(flowed > 0))
                    continue;
                const int32_t band = (y - 1) / kBandRows;
                const auto index =
                    static_cast<uint32_t>((y - 1 - band * kBandRows) * size.width + x - 1);
                changed.push_back({band, {index, full, full ? 0.0f : static_cast<float>(flowed)}});
            }
            return changed;
        }
    }

private:
    // The noiseless charge of column x in the rows of `window`: the
    // background plus the stars' light, summed in the stars' order.
    [[nodiscard]] std::vector<float> Charge(int32_t x, RowSpan window,
                                            const std::vector<uint32_t>& stars) const {
        std::vector<float> column(static_cast<size_t>(window.high - window.low + 1),
                                  float(background_));
        StarStamp part;
        for (const uint32_t i : stars) {
            if (rects_[i].top < window.low || rects_[i].bottom > window.high)
                continue;
            const StarStamp* rendered = &part;
            if (stampOf_[i] >= 0)
                rendered = &stamps_[static_cast<size_t>(stampOf_[i])];
            else
                psf_.RenderColumns(plan_.stars[i], x, x, part);
            AddStamp(*rendered, {x, window.low, x, window.high}, column, [](size_t, float) {});
        }
        return column;
    }

    const PhysicalPlan& plan_;
    const MoffatPsf& psf_;
    const std::vector<Rect>& rects_;
    const std::vector<StarStamp>& stamps_;
    const std::vector<int32_t>& stampOf_;
    double background_;
    double fullWell_;
};

} // namespace

Bleeding::Bleeding(const PhysicalPlan& plan, const PhysicalSettings& settings, const MoffatPsf& psf,
                   int32_t workers)
    : bleeds_(plan.stars.size(), 0) {
    const int32_t width = plan.optics.size.width;
    const int32_t height = plan.optics.size.height;
    bands_.resize(static_cast<size_t>((height + kBandRows - 1) / kBandRows));
    const double background = plan.optics.skyElectrons + plan.optics.darkElectrons;
    const double fullWell = settings.fullWell;
    if (background >= fullWell || plan.stars.empty())
        return;
    std::vector<Rect> rects;
    rects.reserve(plan.stars.size());
    for (const PhysicalStar& star : plan.stars)
        rects.push_back(StampRect(psf, star));

    // The squares where the stars' largest pixels together could fill a well.
    const int32_t tilesX = (width + kTile - 1) / kTile, tilesY = (height + kTile - 1) / kTile;
    std::vector<double> bound(static_cast<size_t>(tilesX) * tilesY, background);
    std::vector<double> heldWithin; // the share of a star a stamp of each half side holds
    for (size_t i = 0; i < plan.stars.size(); ++i) {
        const Rect r = rects[i];
        const auto radius = static_cast<size_t>((r.right - r.left) / 2);
        while (heldWithin.size() <= radius)
            heldWithin.push_back(MoffatEnclosed(plan.optics, double(heldWithin.size())));
        const double held = heldWithin[radius];
        for (int32_t ty = std::max(r.bottom - 1, 0) / kTile;
             ty <= std::min(r.top - 1, height - 1) / kTile && r.top >= 1; ++ty)
            for (int32_t tx = std::max(r.left - 1, 0) / kTile;
                 tx <= std::min(r.right - 1, width - 1) / kTile && r.right >= 1; ++tx)
                bound[static_cast<size_t>(ty) * tilesX + tx] +=
                    PeakBound(plan.optics, plan.stars[i], held,
                              {tx * kTile + 1, ty * kTile + 1, (tx + 1) * kTile, (ty + 1) * kTile});
    }

    // Their exact noiseless charge, and the star giving each pixel the most,
    // one square at a time; each star is rendered once, its stamp kept for
    // the squares and the columns below.
    std::vector<int32_t> squareOf(bound.size(), -1);
    std::vector<std::vector<uint32_t>> squareStars; // the stars reaching each square
    for (size_t t = 0; t < bound.size(); ++t)
        if (bound[t] > fullWell) {
            squareOf[t] = static_cast<int32_t>(squareStars.size());
            squareStars.emplace_back();
        }
    std::vector<uint32_t> stamped; // the stars given whole stamps, in order
    std::vector<int32_t> stampOf(plan.stars.size(), -1);
    for (size_t i = 0; i < plan.stars.size() && !squareStars.empty(); ++i) {
        const Rect r = rects[i];
        for (int32_t ty = std::max(r.bottom - 1, 0) / kTile;
             ty <= std::min(r.top - 1, height - 1) / kTile && r.top >= 1; ++ty)
            for (int32_t tx = std::max(r.left - 1, 0) / kTile;
                 tx <= std::min(r.right - 1, width - 1) / kTile && r.right >= 1; ++tx)
                if (const int32_t k = squareOf[static_cast<size_t>(ty) * tilesX + tx]; k >= 0) {
                    squareStars[static_cast<size_t>(k)].push_back(static_cast<uint32_t>(i));
                    if (stampOf[i] < 0) {
                        stampOf[i] = static_cast<int32_t>(stamped.size());
                        stamped.push_back(static_cast<uint32_t>(i));
                    }
                }
    }
    std::vector<StarStamp> stamps(stamped.size());
    constexpr int32_t kStampsPerTask = 16;
    RunInTurn(static_cast<int32_t>((stamped.size() + kStampsPerTask - 1) / kStampsPerTask), workers,
              [&](int32_t, int32_t task) {
                  const auto first = static_cast<size_t>(task) * kStampsPerTask;
                  for (size_t j = first; j < std::min(first + kStampsPerTask, stamped.size()); ++j)
                      psf.Render(plan.stars[stamped[j]], stamps[j]);
                  return true;
              });
    std::vector<int32_t> columnOf(static_cast<size_t>(width) + 1, -1);
    std::vector<int32_t> columnsOver;
    std::vector<RowSpan> overRows; // the full pixels' rows in each overflowing column
    std::vector<float> charge, most;
    std::vector<uint32_t> giver;
    for (size_t t = 0; t < bound.size(); ++t) {
        if (squareOf[t] < 0)
            continue;
        const auto tx = static_cast<int32_t>(t % static_cast<size_t>(tilesX));
        const auto ty = static_cast<int32_t>(t / static_cast<size_t>(tilesX));
        const Rect area{tx * kTile + 1, ty * kTile + 1, std::min((tx + 1) * kTile, width),
                        std::min((ty + 1) * kTile, height)};
        const int32_t areaWidth = area.right - area.left + 1;
        const size_t pixels =
            static_cast<size_t>(areaWidth) * static_cast<size_t>(area.top - area.bottom + 1);
        charge.assign(pixels, static_cast<float>(background));
        most.assign(pixels, 0.0f);
        giver.assign(pixels, 0);
        for (const uint32_t i : squareStars[static_cast<size_t>(squareOf[t])])
            AddStamp(stamps[static_cast<size_t>(stampOf[i])], area, charge,
                     [&](size_t at, float value) {
                         if (value > most[at]) {
                             most[at] = value;
                             giver[at] = i;
                         }
                     });
        for (size_t at = 0; at < pixels; ++at)
            if (charge[at] > fullWell) {
                bleeds_[giver[at]] = 1;
                const int32_t x = area.left + static_cast<int32_t>(at % areaWidth);
                const int32_t y = area.bottom + static_cast<int32_t>(at / areaWidth);
                if (columnOf[static_cast<size_t>(x)] < 0) {
                    columnOf[static_cast<size_t>(x)] = static_cast<int32_t>(columnsOver.size());
                    columnsOver.push_back(x);
                    overRows.push_back({y, y});
                }
                RowSpan& rows = overRows[static_cast<size_t>(columnOf[static_cast<size_t>(x)])];
                rows.low = std::min(rows.low, y);
                rows.high = std::max(rows.high, y);
            }
    }

    // Each overflowing column spilled, one column a task.
    const std::vector<std::vector<uint32_t>> columnStars =
        StarsOfColumns(rects, columnOf, columnsOver.size(), height);
    const ColumnSpill spill(plan, psf, rects, stamps, stampOf, fullWell);
    std::vector<std::vector<std::pair<int32_t, BledPixel>>> changed(columnsOver.size());
    RunInTurn(static_cast<int32_t>(columnsOver.size()), workers, [&](int32_t, int32_t k) {
        const auto column = static_cast<size_t>(k);
        changed[column] = spill.Spill(columnsOver[column], overRows[column], columnStars[column]);
        return true;
    });
    for (const auto& pixels : changed)
        for (const auto& [band, pixel] : pixels)
            bands_[static_cast<size_t>(band)].push_back(pixel);
    for (std::vector<BledPixel>& pixels : bands_)
        std::sort(pixels.begin(), pixels.end(),
                  [](const BledPixel& a, const BledPixel& b) { return a.index < b.index; });
}

std::span<const BledPixel> Bleeding::Band(int32_t band) const {
    return bands_[static_cast<size_t>(band)];
}
