#include "PhysicalSynthesis.h"

#include "Bleeding.h"
#include "Detector.h"
#include "FrameWcs.h"
#include "PhysicalPsf.h"

#include "simulation/shared/Parallel.h"

#include "platform/core/Exceptions.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <type_traits>

namespace {

// The first noise stream of the spilled pixels, beyond any band's stream.
constexpr uint64_t kBledStreams = uint64_t{1} << 32;

// What every band reads: the stars, the profile, the detector and which
// stars reach which band.
struct FrameWork {
    FrameWork(const PhysicalPlan& p, const PhysicalSettings& settings, bool counts,
              const CameraChip* chip, std::span<const CosmicHit> hits, int32_t workers)
        : plan(p), psf(p.optics), width(p.optics.size.width), height(p.optics.size.height),
          noiseSeed(settings.noiseSeed), detector(settings, p.optics, counts, chip), cosmic(hits) {
        bandStars.resize(static_cast<size_t>((height + kBandRows - 1) / kBandRows));
        // Only a light frame receives the stars, and only their light spills.
        if (settings.frame != FrameKind::Light)
            return;
        SortStarsIntoBands();
        if (counts && settings.bleed)
            bleeding.emplace(p, settings, psf, workers);
    }

    [[nodiscard]] int32_t Bands() const { return static_cast<int32_t>(bandStars.size()); }

    const PhysicalPlan& plan;
    MoffatPsf psf;
    int32_t width;
    int32_t height;
    uint64_t noiseSeed;
    Detector detector;
    std::span<const CosmicHit> cosmic;
    std::optional<Bleeding> bleeding;             // for frames of counts with spilling
    std::vector<std::vector<uint32_t>> bandStars; // the stars whose stamps reach each band

private:
    void SortStarsIntoBands() {
        bandStars.resize(static_cast<size_t>((height + kBandRows - 1) / kBandRows));
        double trailReach = 0; // rows the trail moves an image from where the WCS puts it
        for (const TrailStep& step : plan.trail)
            trailReach = std::max(trailReach, std::fabs(step.dy));
        for (size_t i = 0; i < plan.stars.size(); ++i) {
            const PhysicalStar& star = plan.stars[i];
            const int32_t radius =
                psf.Radius(star.electrons) + static_cast<int32_t>(std::ceil(trailReach));
            const auto centre = static_cast<int32_t>(std::floor(star.y + 0.5));
            const int32_t low = std::max(centre - radius, 1);
            const int32_t high = std::min(centre + radius, height);
            for (int32_t band = (low - 1) / kBandRows;
                 low <= high && band <= (high - 1) / kBandRows; ++band)
                bandStars[static_cast<size_t>(band)].push_back(static_cast<uint32_t>(i));
        }
    }
};

// One thread's making of bands: its own starlight, stamp and output buffers.
template <typename Pixel> class BandMaker {
public:
    explicit BandMaker(const FrameWork& work) : work_(work) {}

    // Band k: FITS rows k * kBandRows + 1 up to the next band or the top.
    FrameBand<Pixel> Make(int32_t band) {
        const int32_t first = band * kBandRows + 1;
        const int32_t rows = std::min(kBandRows, work_.height - first + 1);
        const size_t pixels = static_cast<size_t>(work_.width) * static_cast<size_t>(rows);
        light_.assign(pixels, 0.0f);
        for (const uint32_t index : work_.bandStars[static_cast<size_t>(band)])
            AddTrailed(work_.plan.stars[index], first, rows);
        const FrameBand<float> starlight{work_.width, first, rows, light_};
        out_.resize(pixels);
        if constexpr (std::is_same_v<Pixel, uint16_t>) {
            RandomStream random(work_.noiseSeed, static_cast<uint64_t>(band) + 1);
            // The spilled pixels' own noise: a stream per band after those of the bands.
            RandomStream bledRandom(work_.noiseSeed, kBledStreams + static_cast<uint64_t>(band));
            work_.detector.Read(starlight, HitsInRows(work_.cosmic, first, rows), random, out_,
                                work_.bleeding ? work_.bleeding->Band(band)
                                               : std::span<const BledPixel>{},
                                bledRandom);
        } else {
            work_.detector.Expect(starlight, out_);
        }
        return {work_.width, first, rows, out_};
    }

private:
    // A still star, or one image per step of the trail, each with its share.
    void AddTrailed(const PhysicalStar& star, int32_t first, int32_t rows) {
        if (work_.plan.trail.empty())
            return AddStar(star, first, rows);
        for (const TrailStep& step : work_.plan.trail) {
            PhysicalStar moved = star;
            moved.x += step.dx;
            moved.y += step.dy;
            moved.electrons *= step.share;
            AddStar(moved, first, rows);
        }
    }

    // Only the stamp's rows inside the band are integrated.
    void AddStar(const PhysicalStar& star, int32_t first, int32_t rows) {
        work_.psf.Render(star, first, first + rows - 1, stamp_);
        const int32_t columnLow = std::max(stamp_.left, 1);
        const int32_t columnHigh = std::min(stamp_.left + stamp_.width - 1, work_.width);
        for (int32_t r = 0; r < stamp_.height; ++r) {
            const float* source = stamp_.values.data() + static_cast<size_t>(r) * stamp_.width;
            float* target =
                light_.data() + static_cast<size_t>(stamp_.bottom + r - first) * work_.width;
            for (int32_t x = columnLow; x <= columnHigh; ++x)
                target[x - 1] += source[x - stamp_.left];
        }
    }

    const FrameWork& work_;
    std::vector<float> light_; // electrons of starlight, the band's rows from the bottom
    StarStamp stamp_;
    std::vector<Pixel> out_;
};

} // namespace

double StampPixels(const PhysicalPlan& plan) {
    const MoffatPsf psf(plan.optics);
    double total = 0;
    for (const PhysicalStar& star : plan.stars) {
        if (plan.trail.empty()) {
            const double side = 2.0 * psf.Radius(star.electrons) + 1;
            total += side * side;
        }
        for (const TrailStep& step : plan.trail) {
            const double side = 2.0 * psf.Radius(star.electrons * step.share) + 1;
            total += side * side;
        }
    }
    return total;
}

PhysicalPlan PlanPhysical(const SimulationTexts& texts, int32_t binningFactor,
                          const PhysicalSettings& settings, const StarCatalogText* catalog) {
    const ImageSize size = ImageSizeFromTexts(texts, binningFactor);
    if (const auto refusal = SizeRefusal(size, kMaxPhysicalSide))
        throw Exception(*refusal);
    PhysicalPlan plan;
    plan.optics = DeriveOptics(size, binningFactor, texts, settings);
    plan.fromCatalog = catalog != nullptr;
    if (catalog)
        plan.stars = CatalogStarsOnFrame(plan.optics, settings, *catalog);
    const auto count = catalog ? static_cast<int64_t>(plan.stars.size())
                               : PhysicalStarCount(plan.optics, settings);
    if (count > kMaxPhysicalStars)
        throw Exception("the frame would hold " + std::to_string(count) + " stars; at most " +
                        std::to_string(kMaxPhysicalStars));
    if (!catalog) {
        plan.stars = DrawPhysicalStars(plan.optics, settings);
        const FrameWcs wcs(plan.optics, settings);
        for (PhysicalStar& star : plan.stars) {
            const SkyPosition sky = wcs.PixelToSky({star.x, star.y});
            star.ra = sky.ra;
            star.dec = sky.dec;
        }
    }
    if (StampPixels(plan) > kMaxStampPixels)
        throw Exception("the stars' images would cover more than 2e9 pixels: "
                        "fewer or fainter stars, a shorter exposure or a narrower profile");
    const double centimetres = plan.optics.pixelSize * 1e-4;
    const double events = settings.cosmicRate * settings.exposure * size.width * centimetres *
                          size.height * centimetres;
    if (TakesCosmicRays(settings.frame) && events > kMaxCosmicEvents)
        throw Exception("the frame would expect " + std::to_string(std::llround(events)) +
                        " cosmic rays; at most 1000000: a lower --cosmic-rate");
    return plan;
}

PhysicalPlan RepointedPlan(const PhysicalPlan& plan, const PhysicalSettings& frame) {
    PhysicalPlan moved;
    moved.optics = plan.optics;
    moved.fromCatalog = plan.fromCatalog;
    const FrameWcs wcs(plan.optics, frame);
    for (const PhysicalStar& star : plan.stars)
        if (const std::optional<PixelPosition> pixel = wcs.SkyToPixel({star.ra, star.dec})) {
            moved.stars.push_back(star);
            moved.stars.back().x = pixel->x;
            moved.stars.back().y = pixel->y;
        }
    return moved;
}

template <FramePixel Pixel>
void ExposePhysical(const PhysicalPlan& plan, const PhysicalSettings& settings, int32_t threads,
                    const FrameBandSink<Pixel>& sink, const CameraChip* chip,
                    std::span<const CosmicHit> hits) {
    try {
        const int32_t workers = threads > 0 ? threads : DefaultWorkers();
        const FrameWork work(plan, settings, std::is_same_v<Pixel, uint16_t>, chip, hits, workers);
        std::vector<BandMaker<Pixel>> makers(static_cast<size_t>(workers), BandMaker<Pixel>(work));
        RunInTurn(work.Bands(), workers, [&](int32_t worker, int32_t band) {
            sink(makers[static_cast<size_t>(worker)].Make(band));
            return true;
        });
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
}

template void ExposePhysical(const PhysicalPlan&, const PhysicalSettings&, int32_t,
                             const FrameBandSink<uint16_t>&, const CameraChip*,
                             std::span<const CosmicHit>);
template void ExposePhysical(const PhysicalPlan&, const PhysicalSettings&, int32_t,
                             const FrameBandSink<float>&, const CameraChip*,
                             std::span<const CosmicHit>);
