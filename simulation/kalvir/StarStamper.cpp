#include "StarStamper.h"

#include "StarProfile.h"

#include "simulation/shared/Parallel.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Shared denominators (8 bytes each), and table entries over all brightnesses
// (2 bytes each); light beyond them is computed where it is needed.
constexpr int64_t kMaxDenominators = int64_t{1} << 16;
constexpr int64_t kTableBudget = int64_t{1} << 25;
// Columns per band: small enough to balance the threads, wide enough that
// most stars fall into one band.
constexpr int32_t kBandColumns = 64;
// How often the threads publish progress.
constexpr int64_t kFlushUnits = int64_t{1} << 16;
constexpr int64_t kCancelCheckEntries = int64_t{1} << 16;
// The highest level a target of levels needs.
constexpr int32_t kTopLevel = 255;
// A level that lasts this many r2 makes the levels beyond it searched for.
constexpr int32_t kDirectRun = 4;

// floor(sqrt(n)) for n < 2^62 (squared distances within a picture); 0 for n <= 0.
int64_t ISqrt(int64_t n) {
    if (n <= 0)
        return 0;
    auto r = static_cast<int64_t>(std::sqrt(static_cast<double>(n)));
    while (r * r > n)
        --r;
    while ((r + 1) * (r + 1) <= n)
        ++r;
    return r;
}

struct RowSpan {
    int32_t first;
    int32_t last; // empty when last < first
};

// Calls visit(a, rows, left, right) for each distance a whose column x - a or
// x + a lies in [lo, hi], with the rows lit in those columns (within the
// square, the lit disc and rows 1..H-1); left and right say which of the two
// columns are in range. a grows, so the disc's half-height only shrinks.
template <typename Visit>
void ForEachColumnPair(const Star& star, int64_t lastLit, int64_t lo, int64_t hi, int32_t rows,
                       Visit visit) {
    if (lo > hi)
        return;
    const int64_t x = star.x;
    const int64_t nearest = lo <= x && x <= hi ? 0 : (x < lo ? lo - x : x - hi);
    const int64_t farthest = std::max(std::abs(lo - x), std::abs(hi - x));
    int64_t h = ISqrt(lastLit - nearest * nearest);
    for (int64_t a = nearest; a <= farthest; ++a) {
        while (h > 0 && h * h > lastLit - a * a)
            --h;
        const int64_t half = std::min<int64_t>(star.radius, h);
        const RowSpan span{static_cast<int32_t>(std::max<int64_t>(1, star.y - half)),
                           static_cast<int32_t>(std::min<int64_t>(rows - 1, star.y + half))};
        const bool left = lo <= x - a && x - a <= hi;
        const bool right = a > 0 && lo <= x + a && x + a <= hi;
        if ((left || right) && span.first <= span.last)
            visit(static_cast<int32_t>(a), span, left, right);
    }
}

} // namespace

// One thread's scratch column and its progress not yet published.
class StarStamper::Band {
public:
    Band(StarStamper& stamper, SynthesisProgress& progress)
        : stamper_(stamper), progress_(progress),
          symmetric_(2 * static_cast<size_t>(stamper.target_.Rows()) + 1),
          symmetricLevels_(stamper.levelTarget_ ? symmetric_.size() : 0) {}

    // Stamps every footprint's columns in [first, end); false once cancelled.
    bool Run(int32_t first, int32_t end, const std::vector<Footprint>& footprints) {
        const LightTarget& target = stamper_.target_;
        for (const Footprint& fp : footprints) {
            const Star& star = fp.star;
            const auto lo = std::max<int64_t>({first, 1, int64_t{star.x} - fp.reach});
            const auto hi =
                std::min<int64_t>({end - 1, target.Columns() - 1, int64_t{star.x} + fp.reach});
            if (lo > hi)
                continue; // not in this band
            if (progress_.CancelRequested())
                return false;
            ForEachColumnPair(star, fp.profile->lastLit, lo, hi, target.Rows(),
                              [&](int32_t a, RowSpan rows, bool left, bool right) {
                                  StampPair(fp, a, rows, left, right);
                              });
        }
        Flush();
        return true;
    }

private:
    // Adds the light at distance a to the column left and/or right of the
    // star: both receive the same.
    void StampPair(const Footprint& fp, int32_t a, RowSpan rows, bool left, bool right) {
        const Star& star = fp.star;
        const int32_t up = star.y - rows.first; // -1 for a star in row 0
        const int32_t down = rows.last - star.y;
        const int32_t count = rows.last - rows.first + 1;
        if (!fp.profile->levels.empty()) {
            const uint8_t* source = FillLevels(fp.profile->levels, a, std::max(up, down)) - up;
            LevelTarget& target = *stamper_.levelTarget_;
            if (left)
                target.AddLevels(star.x - a, rows.first, source, count);
            if (right)
                target.AddLevels(star.x + a, rows.first, source, count);
        } else {
            const int32_t* source = FillSymmetric(fp, a, std::max(up, down)) - up;
            LightTarget& target = stamper_.target_;
            if (left)
                target.Add(star.x - a, rows.first, source, count);
            if (right)
                target.Add(star.x + a, rows.first, source, count);
        }
        pending_ += (left && right ? 2 : 1) * int64_t{count};
        if (pending_ >= kFlushUnits)
            Flush();
    }

    // Writes the light at offsets (a, t) for |t| <= reach around the middle of
    // the scratch column and returns the middle: from the brightness's table,
    // else from the shared denominators, else computed in full.
    int32_t* FillSymmetric(const Footprint& fp, int32_t a, int32_t reach) {
        int32_t* centre = symmetric_.data() + stamper_.target_.Rows();
        const int32_t brightness = fp.star.brightness;
        const std::vector<uint16_t>& table = fp.profile->table;
        const std::vector<double>& denominators = stamper_.denominators_;
        const auto tabled = static_cast<int64_t>(table.size());
        const auto known = static_cast<int64_t>(denominators.size());
        int64_t r2 = int64_t{a} * a;
        int32_t t = 0;
        for (; t <= reach && r2 < tabled; r2 += 2 * t + 1, ++t)
            centre[t] = centre[-t] = table[static_cast<size_t>(r2)];
        for (; t <= reach && r2 < known; r2 += 2 * t + 1, ++t)
            centre[t] = centre[-t] =
                profile::Light(brightness, denominators[static_cast<size_t>(r2)]);
        for (; t <= reach; r2 += 2 * t + 1, ++t)
            centre[t] = centre[-t] =
                profile::Light(brightness, profile::Denominator(r2, stamper_.pixelScale_));
        return centre;
    }

    // The same from the brightness's levels, into the scratch column of levels.
    uint8_t* FillLevels(const std::vector<uint8_t>& levels, int32_t a, int32_t reach) {
        uint8_t* centre = symmetricLevels_.data() + stamper_.target_.Rows();
        int64_t r2 = int64_t{a} * a;
        for (int32_t t = 0; t <= reach; r2 += 2 * t + 1, ++t)
            centre[t] = centre[-t] = levels[static_cast<size_t>(r2)];
        return centre;
    }

    void Flush() {
        progress_.Add(pending_);
        pending_ = 0;
    }

    StarStamper& stamper_;
    SynthesisProgress& progress_;
    std::vector<int32_t> symmetric_;
    std::vector<uint8_t> symmetricLevels_;
    int64_t pending_ = 0;
};

StarStamper::StarStamper(LightTarget& target, double pixelScale)
    : target_(target), pixelScale_(pixelScale), levelTarget_(dynamic_cast<LevelTarget*>(&target)),
      farthestSquare_(int64_t{target.Columns()} * target.Columns() +
                      int64_t{target.Rows()} * target.Rows()),
      tableBudget_(kTableBudget) {}

StarStamper::Footprint StarStamper::FootprintOf(const Star& star) {
    auto [entry, added] = profiles_.try_emplace(star.brightness);
    Profile& profile = entry->second;
    if (added) {
        // R depends on the brightness alone, so the limit is the same for
        // every star of this brightness.
        const int64_t corner = 2 * int64_t{star.radius} * star.radius;
        profile.lastLit =
            profile::LastLitSquare(star.brightness, pixelScale_, std::min(corner, farthestSquare_));
        profile.brightness = star.brightness;
    }
    const auto reach = std::min<int64_t>(star.radius, ISqrt(profile.lastLit));
    return {InTargetAxes(star), &profile, static_cast<int32_t>(reach)};
}

Star StarStamper::InTargetAxes(const Star& star) const {
    if (!target_.Transposed())
        return star;
    return {star.y, star.x, star.brightness, star.radius};
}

int64_t StarStamper::Coverage(const Star& picturesStar) {
    if (picturesStar.brightness <= 0 || picturesStar.radius < 0)
        return 0;
    const Footprint fp = FootprintOf(picturesStar);
    const Star& star = fp.star;
    int64_t pixels = 0;
    ForEachColumnPair(star, fp.profile->lastLit, std::max<int64_t>(1, int64_t{star.x} - fp.reach),
                      std::min<int64_t>(target_.Columns() - 1, int64_t{star.x} + fp.reach),
                      target_.Rows(), [&](int32_t, RowSpan rows, bool left, bool right) {
                          pixels += (left && right ? 2 : 1) * int64_t{rows.last - rows.first + 1};
                      });
    return pixels;
}

bool StarStamper::ExtendDenominators(int64_t longest, const SynthesisProgress& progress) {
    for (auto r2 = static_cast<int64_t>(denominators_.size()); r2 < longest; ++r2) {
        if (r2 % kCancelCheckEntries == 0 && progress.CancelRequested())
            return false;
        denominators_.push_back(profile::Denominator(r2, pixelScale_));
    }
    return true;
}

bool StarStamper::Tabulate(const std::vector<Footprint>& footprints,
                           const SynthesisProgress& progress) {
    // A table costs one division per r2 up to the last lit one; a star without
    // it divides for about a quarter of its lit pixels (each light value serves
    // four), some 0.8 divisions per such r2. So a table pays for a brightness
    // that two or more stars share.
    std::unordered_map<Profile*, int32_t> uses;
    int64_t longest = 0;
    for (const Footprint& fp : footprints) {
        if (!fp.profile->levels.empty())
            continue;
        ++uses[fp.profile];
        longest = std::max(longest, fp.profile->lastLit + 1);
    }
    longest = std::min(longest, kMaxDenominators);
    if (!ExtendDenominators(longest, progress))
        return false;
    std::vector<Profile*> missing;
    for (const auto& [profile, count] : uses) {
        if (count >= 2 && profile->table.empty() && tableBudget_ > 0) {
            profile->tableSize = std::min({profile->lastLit + 1, longest, tableBudget_});
            tableBudget_ -= profile->tableSize;
            missing.push_back(profile);
        }
    }
    // Each task fills its own profile's table; the denominators are only read.
    RunInTurn(static_cast<int32_t>(missing.size()), DefaultWorkers(), [&](int32_t, int32_t i) {
        Profile& profile = *missing[static_cast<size_t>(i)];
        std::vector<uint16_t> table;
        try {
            table.resize(static_cast<size_t>(profile.tableSize));
        } catch (const std::bad_alloc&) {
            return true; // without a table the light is computed where needed
        }
        for (size_t r2 = 0; r2 < table.size(); ++r2)
            table[r2] =
                static_cast<uint16_t>(profile::Light(profile.brightness, denominators_[r2]));
        profile.table = std::move(table);
        return !progress.CancelRequested();
    });
    return !progress.CancelRequested();
}

void StarStamper::FillLevels(Profile& profile) const {
    const int32_t top = std::min(profile.brightness, kTopLevel);
    std::vector<uint8_t> levels;
    try {
        levels.resize(static_cast<size_t>(profile.lastLit) + 1);
    } catch (const std::bad_alloc&) {
        return; // without levels the light is found as for other targets
    }
    const auto known = static_cast<int64_t>(denominators_.size());
    auto level = [&](int64_t r2) {
        const double q = r2 < known ? denominators_[static_cast<size_t>(r2)]
                                    : profile::Denominator(r2, pixelScale_);
        return std::min(profile::Light(profile.brightness, q), top);
    };
    // Near the centre the level changes every few r2, so each r2's is worked
    // out. Farther out the levels last longer and longer: once one has lasted
    // kDirectRun r2, the last r2 of each level is searched for instead.
    int32_t previous = -1;
    int32_t run = 0;
    for (int64_t r2 = 0; r2 <= profile.lastLit;) {
        const int32_t current = level(r2);
        const int64_t last =
            run < kDirectRun
                ? r2
                : profile::LastSquareWithLight(profile.brightness, current, pixelScale_,
                                               profile.lastLit, denominators_);
        std::fill(levels.begin() + r2, levels.begin() + last + 1, static_cast<uint8_t>(current));
        run = current == previous || run >= kDirectRun ? run + 1 : 1;
        previous = current;
        r2 = last + 1;
    }
    profile.levels = std::move(levels);
}

bool StarStamper::MakeLevels(const std::vector<Footprint>& footprints,
                             const SynthesisProgress& progress) {
    std::vector<Profile*> missing;
    int64_t longest = 0;
    for (const Footprint& fp : footprints) {
        Profile& profile = *fp.profile;
        longest = std::max(longest, profile.lastLit + 1);
        if (!profile.levelsTried && profile.lastLit < tableBudget_) {
            profile.levelsTried = true;
            tableBudget_ -= profile.lastLit + 1;
            missing.push_back(&profile);
        }
    }
    if (!ExtendDenominators(std::min(longest, kMaxDenominators), progress))
        return false;
    // Each task fills its own profile's levels; without the memory, the
    // profile's light is found as for other targets.
    RunInTurn(static_cast<int32_t>(missing.size()), DefaultWorkers(), [&](int32_t, int32_t i) {
        FillLevels(*missing[static_cast<size_t>(i)]);
        return !progress.CancelRequested();
    });
    return !progress.CancelRequested();
}

bool StarStamper::Stamp(const std::vector<Star>& stars, SynthesisProgress& progress) {
    std::vector<Footprint> footprints;
    footprints.reserve(stars.size());
    for (const Star& star : stars)
        if (star.brightness > 0 && star.radius >= 0)
            footprints.push_back(FootprintOf(star));
    if ((levelTarget_ != nullptr && !MakeLevels(footprints, progress)) ||
        !Tabulate(footprints, progress))
        return false;
    // Going down the picture keeps each band's recently touched rows in cache;
    // the order of the additions does not change the sums.
    std::sort(footprints.begin(), footprints.end(),
              [](const Footprint& a, const Footprint& b) { return a.star.y < b.star.y; });

    const int32_t bandCount = (target_.Columns() + kBandColumns - 1) / kBandColumns;
    const int32_t workers = std::min(DefaultWorkers(), bandCount);
    std::vector<Band> bands;
    bands.reserve(static_cast<size_t>(workers));
    for (int32_t i = 0; i < workers; ++i)
        bands.emplace_back(*this, progress);
    RunInTurn(bandCount, workers, [&](int32_t worker, int32_t band) {
        const int32_t first = band * kBandColumns;
        return bands[static_cast<size_t>(worker)].Run(
            first, std::min(target_.Columns(), first + kBandColumns), footprints);
    });
    return !progress.CancelRequested();
}
