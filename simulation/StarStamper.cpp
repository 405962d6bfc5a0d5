#include "StarStamper.h"

#include "StarProfile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>

namespace {

constexpr int32_t kMaxBrightness = 45959;
// Table entries per brightness and over all brightnesses (2 bytes each);
// light beyond a table is computed where it is needed.
constexpr int64_t kMaxTable = int64_t{1} << 20;
constexpr int64_t kTableBudget = int64_t{1} << 25;
// Columns per band: small enough to balance the threads, wide enough that
// most stars fall into one band.
constexpr int32_t kBandColumns = 64;
// How often the threads publish progress and look for a cancel request.
constexpr int64_t kFlushUnits = int64_t{1} << 16;
constexpr int64_t kCancelCheckEntries = int64_t{1} << 16;

int64_t ISqrt(int64_t n) {
    auto r = static_cast<int64_t>(std::sqrt(static_cast<double>(n)));
    while (r > 0 && r > n / r)
        --r;
    while (r + 1 <= n / (r + 1))
        ++r;
    return r;
}

int32_t SaturatingSum(int32_t a, int32_t b) {
    const uint32_t sum = static_cast<uint32_t>(a) + static_cast<uint32_t>(b);
    return sum > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sum);
}

// dst[i] := min(dst[i] + src[i], INT32_MAX) for non-negative values, four at
// a time: a sum past INT32_MAX has bit 31 set, which turns into an all-ones
// mask, then the top bit is cleared.
void AddSaturating(int32_t* dst, const int32_t* src, int32_t count) {
    using Lanes = uint32_t __attribute__((vector_size(16)));
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        Lanes a;
        Lanes b;
        std::memcpy(&a, dst + i, sizeof a);
        std::memcpy(&b, src + i, sizeof b);
        Lanes sum = a + b;
        sum = (sum | (Lanes{} - (sum >> 31))) & 0x7FFFFFFFu;
        std::memcpy(dst + i, &sum, sizeof sum);
    }
    for (; i < count; ++i)
        dst[i] = SaturatingSum(dst[i], src[i]);
}

struct RowSpan {
    int32_t first;
    int32_t last; // empty when last < first
};

// The rows lit in the column at distance a from the centre: within the square
// (|dy| <= R), the lit disc (r2 <= lastLit) and rows 1..H-1.
RowSpan LitRows(const Star& star, int64_t lastLit, int32_t a, int32_t rows) {
    const int64_t h = std::min<int64_t>(star.radius, ISqrt(lastLit - int64_t{a} * a));
    return {static_cast<int32_t>(std::max<int64_t>(1, star.y - h)),
            static_cast<int32_t>(std::min<int64_t>(rows - 1, star.y + h))};
}

} // namespace

// One thread's share: whole bands of columns, with its own scratch columns.
class StarStamper::Band {
public:
    Band(const StarStamper& stamper, SynthesisProgress& progress)
        : stamper_(stamper), progress_(progress),
          half_(static_cast<size_t>(stamper.grid_.Rows()) + 1),
          full_(static_cast<size_t>(stamper.grid_.Rows()) + 1) {}

    // Stamps every footprint's columns in [first, end); false once cancelled.
    bool Run(int32_t first, int32_t end, const std::vector<Footprint>& footprints) {
        for (const Footprint& fp : footprints) {
            if (progress_.CancelRequested())
                return false;
            StampColumns(fp, first, end);
        }
        Flush();
        return true;
    }

private:
    void StampColumns(const Footprint& fp, int32_t first, int32_t end) {
        const Star& star = *fp.star;
        const IntensityGrid& grid = stamper_.grid_;
        const auto lo = std::max<int64_t>({first, 1, int64_t{star.x} - fp.reach});
        const auto hi =
            std::min<int64_t>({end - 1, grid.Columns() - 1, int64_t{star.x} + fp.reach});
        for (int64_t px = lo; px <= hi; ++px) {
            const int64_t mirror = 2 * int64_t{star.x} - px;
            if (px > star.x && mirror >= lo)
                continue; // done together with its mirror column
            const int64_t second = px < star.x && mirror <= hi ? mirror : -1;
            StampPair(fp, static_cast<int32_t>(std::abs(px - star.x)), px, second);
        }
    }

    // Adds the column at distance a to column px and, when second >= 0, to its
    // mirror image: both receive the same light.
    void StampPair(const Footprint& fp, int32_t a, int64_t px, int64_t second) {
        const Star& star = *fp.star;
        IntensityGrid& grid = stamper_.grid_;
        const RowSpan rows = LitRows(star, fp.profile->lastLit, a, grid.Rows());
        if (rows.last < rows.first)
            return;
        const int32_t reach = std::max(star.y - rows.first, rows.last - star.y);
        FillHalf(fp, a, reach);
        const int32_t count = rows.last - rows.first + 1;
        for (int32_t i = 0; i < count; ++i)
            full_[static_cast<size_t>(i)] =
                half_[static_cast<size_t>(std::abs(rows.first + i - star.y))];
        AddSaturating(grid.Column(static_cast<int32_t>(px)) + rows.first, full_.data(), count);
        if (second >= 0)
            AddSaturating(grid.Column(static_cast<int32_t>(second)) + rows.first, full_.data(),
                          count);
        pending_ += second >= 0 ? 2 * count : count;
        if (pending_ >= kFlushUnits)
            Flush();
    }

    // half_[t] := the light at offsets (a, t) for t in [0, reach].
    void FillHalf(const Footprint& fp, int32_t a, int32_t reach) {
        const std::vector<uint16_t>& table = fp.profile->table;
        const auto tabled = static_cast<int64_t>(table.size());
        int64_t r2 = int64_t{a} * a;
        int32_t t = 0;
        for (; t <= reach && r2 < tabled; r2 += 2 * t + 1, ++t)
            half_[static_cast<size_t>(t)] = table[static_cast<size_t>(r2)];
        for (; t <= reach; r2 += 2 * t + 1, ++t)
            half_[static_cast<size_t>(t)] =
                profile::Light(fp.star->brightness, profile::Denominator(r2, stamper_.pixelScale_));
    }

    void Flush() {
        progress_.Add(pending_);
        pending_ = 0;
    }

    const StarStamper& stamper_;
    SynthesisProgress& progress_;
    std::vector<int32_t> half_;
    std::vector<int32_t> full_;
    int64_t pending_ = 0;
};

StarStamper::StarStamper(IntensityGrid& grid, double pixelScale)
    : grid_(grid), pixelScale_(pixelScale),
      farthestSquare_(int64_t{grid.Columns()} * grid.Columns() +
                      int64_t{grid.Rows()} * grid.Rows()),
      profiles_(kMaxBrightness + 1) {}

StarStamper::Footprint StarStamper::FootprintOf(const Star& star) {
    Profile& profile = profiles_[static_cast<size_t>(star.brightness)];
    if (profile.lastLit < 0) {
        // R depends on the brightness alone, so the limit is the same for every
        // star of this brightness.
        const int64_t corner = 2 * int64_t{star.radius} * star.radius;
        profile.lastLit =
            profile::LastLitSquare(star.brightness, pixelScale_, std::min(corner, farthestSquare_));
    }
    const auto reach = std::min<int64_t>(star.radius, ISqrt(profile.lastLit));
    return {&star, &profile, static_cast<int32_t>(reach)};
}

int64_t StarStamper::Coverage(const Star& star) {
    if (star.brightness <= 0 || star.radius < 0)
        return 0;
    const Footprint fp = FootprintOf(star);
    const auto lo = std::max<int64_t>(1, int64_t{star.x} - fp.reach);
    const auto hi = std::min<int64_t>(grid_.Columns() - 1, int64_t{star.x} + fp.reach);
    int64_t pixels = 0;
    for (int64_t px = lo; px <= hi; ++px) {
        const RowSpan rows = LitRows(star, fp.profile->lastLit,
                                     static_cast<int32_t>(std::abs(px - star.x)), grid_.Rows());
        pixels += std::max(0, rows.last - rows.first + 1);
    }
    return pixels;
}

bool StarStamper::Tabulate(Profile& profile, int32_t brightness,
                           const SynthesisProgress& progress) {
    const int64_t length = std::min({profile.lastLit + 1, kMaxTable, kTableBudget - tabulated_});
    for (auto r2 = static_cast<int64_t>(denominators_.size()); r2 < length; ++r2) {
        if (r2 % kCancelCheckEntries == 0 && progress.CancelRequested())
            return false;
        denominators_.push_back(profile::Denominator(r2, pixelScale_));
    }
    std::vector<uint16_t> table(static_cast<size_t>(std::max<int64_t>(length, 0)));
    for (size_t r2 = 0; r2 < table.size(); ++r2)
        table[r2] = static_cast<uint16_t>(profile::Light(brightness, denominators_[r2]));
    tabulated_ += static_cast<int64_t>(table.size());
    profile.table = std::move(table);
    profile.tabulated = true;
    return true;
}

bool StarStamper::Stamp(const std::vector<Star>& stars, SynthesisProgress& progress) {
    std::vector<Footprint> footprints;
    footprints.reserve(stars.size());
    for (const Star& star : stars) {
        if (star.brightness <= 0 || star.radius < 0)
            continue;
        const Footprint fp = FootprintOf(star);
        Profile& profile = profiles_[static_cast<size_t>(star.brightness)];
        if (!profile.tabulated && !Tabulate(profile, star.brightness, progress))
            return false;
        footprints.push_back(fp);
    }

    const int32_t bandCount = (grid_.Columns() + kBandColumns - 1) / kBandColumns;
    const auto threadCount =
        static_cast<int32_t>(std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, 8));
    std::vector<Band> bands;
    for (int32_t i = 0; i < std::min(threadCount, bandCount); ++i)
        bands.emplace_back(*this, progress);

    std::atomic<int32_t> next{0};
    auto work = [&](Band& band) {
        for (int32_t b = next++; b < bandCount; b = next++) {
            const int32_t first = b * kBandColumns;
            if (!band.Run(first, std::min(grid_.Columns(), first + kBandColumns), footprints))
                return;
        }
    };
    std::vector<std::thread> threads;
    for (size_t i = 1; i < bands.size(); ++i) {
        try {
            threads.emplace_back(work, std::ref(bands[i]));
        } catch (const std::system_error&) {
            break; // fewer threads: the bands are shared out all the same
        }
    }
    if (!bands.empty())
        work(bands[0]);
    for (std::thread& thread : threads)
        thread.join();
    return !progress.CancelRequested();
}
