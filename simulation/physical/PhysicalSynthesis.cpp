#include "PhysicalSynthesis.h"

#include "Detector.h"
#include "PhysicalPsf.h"

#include "simulation/shared/Parallel.h"

#include "platform/core/Exceptions.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <type_traits>

namespace {

// What every band reads: the stars, the profile, the detector and which
// stars reach which band.
struct FrameWork {
    FrameWork(const PhysicalPlan& p, const PhysicalSettings& settings, bool counts)
        : plan(p), psf(p.optics), width(p.optics.size.width), height(p.optics.size.height),
          noiseSeed(settings.noiseSeed), detector(settings, p.optics, counts) {
        SortStarsIntoBands();
    }

    [[nodiscard]] int32_t Bands() const { return static_cast<int32_t>(bandStars.size()); }

    const PhysicalPlan& plan;
    MoffatPsf psf;
    int32_t width;
    int32_t height;
    uint64_t noiseSeed;
    Detector detector;
    std::vector<std::vector<uint32_t>> bandStars; // the stars whose stamps reach each band

private:
    void SortStarsIntoBands() {
        bandStars.resize(static_cast<size_t>((height + kBandRows - 1) / kBandRows));
        for (size_t i = 0; i < plan.stars.size(); ++i) {
            const PhysicalStar& star = plan.stars[i];
            const int32_t radius = psf.Radius(star.electrons);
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
            AddStar(work_.plan.stars[index], first, rows);
        const FrameBand<float> starlight{work_.width, first, rows, light_};
        out_.resize(pixels);
        if constexpr (std::is_same_v<Pixel, uint16_t>) {
            RandomStream random(work_.noiseSeed, static_cast<uint64_t>(band) + 1);
            work_.detector.Read(starlight, random, out_);
        } else {
            work_.detector.Expect(starlight, out_);
        }
        return {work_.width, first, rows, out_};
    }

private:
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

// The pixels of all stamps: what the stars' integration costs.
double StampPixels(const PhysicalPlan& plan) {
    const MoffatPsf psf(plan.optics);
    double total = 0;
    for (const PhysicalStar& star : plan.stars) {
        const double side = 2.0 * psf.Radius(star.electrons) + 1;
        total += side * side;
    }
    return total;
}

} // namespace

PhysicalPlan PlanPhysical(const SimulationTexts& texts, int32_t binningFactor,
                          const PhysicalSettings& settings) {
    const ImageSize size = ImageSizeFromTexts(texts, binningFactor);
    if (const auto refusal = SizeRefusal(size, kMaxPhysicalSide))
        throw Exception(*refusal);
    PhysicalPlan plan;
    plan.optics = DeriveOptics(size, binningFactor, texts, settings);
    const int64_t count = PhysicalStarCount(plan.optics, settings);
    if (count > kMaxPhysicalStars)
        throw Exception("the frame would hold " + std::to_string(count) + " stars; at most " +
                        std::to_string(kMaxPhysicalStars));
    plan.stars = DrawPhysicalStars(plan.optics, settings);
    if (StampPixels(plan) > kMaxStampPixels)
        throw Exception("the stars' images would cover more than 2e9 pixels: "
                        "fewer or fainter stars, a shorter exposure or a narrower profile");
    return plan;
}

template <FramePixel Pixel>
void ExposePhysical(const PhysicalPlan& plan, const PhysicalSettings& settings, int32_t threads,
                    const FrameBandSink<Pixel>& sink) {
    try {
        const FrameWork work(plan, settings, std::is_same_v<Pixel, uint16_t>);
        const int32_t workers = threads > 0 ? threads : DefaultWorkers();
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
                             const FrameBandSink<uint16_t>&);
template void ExposePhysical(const PhysicalPlan&, const PhysicalSettings&, int32_t,
                             const FrameBandSink<float>&);

std::vector<double> StarPeaks(const PhysicalPlan& plan) {
    const MoffatPsf psf(plan.optics);
    StarStamp stamp;
    std::vector<double> peaks;
    peaks.reserve(plan.stars.size());
    for (const PhysicalStar& star : plan.stars) {
        psf.Render(star, stamp);
        peaks.push_back(*std::max_element(stamp.values.begin(), stamp.values.end()));
    }
    return peaks;
}
