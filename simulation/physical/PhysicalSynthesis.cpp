#include "PhysicalSynthesis.h"

#include "PhysicalPsf.h"
#include "PhysicalRandom.h"

#include "simulation/shared/Parallel.h"

#include "platform/core/Exceptions.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>
#include <numbers>
#include <optional>

namespace {

// What one pixel's noise needs, fixed for the frame.
struct Detector {
    double background = 0;                             // sky + dark electrons
    std::optional<InversionTable> backgroundElectrons; // Poisson(background)
    std::optional<InversionTable> backgroundCounts;    // the ADU of a pixel without starlight
    int64_t fullWell = 0;
    double readNoise = 0;
    double perElectron = 1; // ADU per electron: 1 / gain
    double offset = 0.5;    // bias + 0.5, so that truncation rounds to nearest
};

// The largest table of background counts: electron values times ADU values.
constexpr double kMaxCountTable = 4e6;

// The distribution of the count of a pixel without starlight, which is most
// pixels: P(ADU = a) = sum over n of Poisson(n) times the chance that the read
// noise takes min(n, full well) into a's rounding interval, Phi from erfc.
// One uniform then draws what Count draws with two or three. No value without
// read noise or when the table would be too large.
std::optional<InversionTable> BackgroundCounts(const Detector& d, const InversionTable& poisson) {
    if (d.readNoise <= 0)
        return std::nullopt;
    const double spread = 9 * d.readNoise;
    const int64_t nLow = poisson.First(), nHigh = poisson.Last();
    const auto countOf = [&](double charge) {
        return std::clamp(std::floor(charge * d.perElectron + d.offset), 0.0, 65535.0);
    };
    const auto aLow = static_cast<int64_t>(countOf(double(std::min(nLow, d.fullWell)) - spread));
    const auto aHigh = static_cast<int64_t>(countOf(double(std::min(nHigh, d.fullWell)) + spread));
    if (double(nHigh - nLow + 1) * double(aHigh - aLow + 1) > kMaxCountTable)
        return std::nullopt;
    const auto phi = [&](double charge) {
        return 0.5 * std::erfc(-charge / (d.readNoise * std::numbers::sqrt2));
    };
    std::vector<double> p(static_cast<size_t>(aHigh - aLow + 1));
    for (int64_t n = nLow; n <= nHigh; ++n) {
        const double electrons = double(std::min(n, d.fullWell));
        const double weight = poisson.Probability(n);
        for (int64_t a = aLow; a <= aHigh; ++a) {
            // Count gives a for charges in [(a - offset) gain, (a + 1 - offset) gain),
            // everything below 1 for 0 and everything above 65535 for 65535.
            const double low = a == 0 ? -INFINITY : (double(a) - d.offset) / d.perElectron;
            const double high = a == 65535 ? INFINITY : (double(a) + 1 - d.offset) / d.perElectron;
            p[static_cast<size_t>(a - aLow)] +=
                weight * (phi(high - electrons) - phi(low - electrons));
        }
    }
    return InversionTable(aLow, p);
}

uint16_t Count(const Detector& detector, RandomStream& random, float star) {
    if (star == 0 && detector.backgroundCounts)
        return static_cast<uint16_t>(detector.backgroundCounts->Draw(random));
    const int64_t electrons =
        detector.backgroundElectrons
            ? detector.backgroundElectrons->Draw(random) + random.Poisson(star)
            : random.Poisson(detector.background + star);
    double charge = static_cast<double>(std::min(electrons, detector.fullWell));
    if (detector.readNoise > 0)
        charge += detector.readNoise * random.Normal();
    const double adu = charge * detector.perElectron + detector.offset;
    if (!(adu >= 1))
        return 0;
    return adu >= 65535 ? uint16_t{65535} : static_cast<uint16_t>(static_cast<int32_t>(adu));
}

// What every band reads: the stars, the profile, the detector and which
// stars reach which band.
struct FrameWork {
    FrameWork(const PhysicalPlan& p, const PhysicalSettings& settings, bool noiselessFrame)
        : plan(p), psf(p.optics), width(p.optics.size.width), height(p.optics.size.height),
          noiseless(noiselessFrame), noiseSeed(settings.noiseSeed) {
        detector.background = p.optics.skyElectrons + p.optics.darkElectrons;
        detector.fullWell = static_cast<int64_t>(settings.fullWell);
        detector.readNoise = settings.readNoise;
        detector.perElectron = 1 / settings.gain;
        detector.offset = settings.bias + 0.5;
        if (!noiseless && detector.background <= kMaxTabledPoissonMean) {
            detector.backgroundElectrons = PoissonTable(detector.background);
            detector.backgroundCounts = BackgroundCounts(detector, *detector.backgroundElectrons);
        }
        SortStarsIntoBands();
    }

    [[nodiscard]] int32_t Bands() const { return static_cast<int32_t>(bandStars.size()); }

    const PhysicalPlan& plan;
    MoffatPsf psf;
    int32_t width;
    int32_t height;
    bool noiseless;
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

// One thread's making of bands: its own light, stamp and output buffers.
class BandMaker {
public:
    explicit BandMaker(const FrameWork& work) : work_(work) {}

    // Band k: FITS rows k * kBandRows + 1 up to the next band or the top,
    // handed to the sink with rows from the top.
    PhysicalBand Make(int32_t band) {
        const int32_t width = work_.width;
        const int32_t first = band * kBandRows + 1;
        const int32_t rows = std::min(kBandRows, work_.height - first + 1);
        const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(rows);
        light_.assign(pixels, 0.0f);
        for (const uint32_t index : work_.bandStars[static_cast<size_t>(band)])
            AddStar(work_.plan.stars[index], first, rows);
        RandomStream random(work_.noiseSeed, static_cast<uint64_t>(band) + 1);
        if (work_.noiseless)
            expected_.resize(pixels);
        else
            counts_.resize(pixels);
        // Light row r is FITS row first + r, output row rows - 1 - r from the band's top.
        for (int32_t r = 0; r < rows; ++r) {
            const float* light = light_.data() + static_cast<size_t>(r) * width;
            const size_t out = static_cast<size_t>(rows - 1 - r) * static_cast<size_t>(width);
            if (work_.noiseless)
                for (int32_t x = 0; x < width; ++x)
                    expected_[out + x] = static_cast<float>(work_.detector.background + light[x]);
            else
                for (int32_t x = 0; x < width; ++x)
                    counts_[out + x] = Count(work_.detector, random, light[x]);
        }
        PhysicalBand made;
        made.top = work_.height - (first + rows - 1);
        made.rows = rows;
        if (work_.noiseless)
            made.expected = expected_;
        else
            made.counts = counts_;
        return made;
    }

private:
    void AddStar(const PhysicalStar& star, int32_t first, int32_t rows) {
        work_.psf.Render(star, stamp_);
        const int32_t side = stamp_.side;
        const int32_t rowLow = std::max(stamp_.bottom, first);
        const int32_t rowHigh = std::min(stamp_.bottom + side - 1, first + rows - 1);
        const int32_t columnLow = std::max(stamp_.left, 1);
        const int32_t columnHigh = std::min(stamp_.left + side - 1, work_.width);
        for (int32_t y = rowLow; y <= rowHigh; ++y) {
            const float* source =
                stamp_.values.data() + static_cast<size_t>(y - stamp_.bottom) * side;
            float* target = light_.data() + static_cast<size_t>(y - first) * work_.width;
            for (int32_t x = columnLow; x <= columnHigh; ++x)
                target[x - 1] += source[x - stamp_.left];
        }
    }

    const FrameWork& work_;
    std::vector<float> light_; // electrons of starlight, FITS rows of the band from the bottom
    StarStamp stamp_;
    std::vector<uint16_t> counts_;
    std::vector<float> expected_;
};

double ProfileEvaluations(const PhysicalPlan& plan) {
    const MoffatPsf psf(plan.optics);
    const double nodes = static_cast<double>(psf.Nodes()) * psf.Nodes();
    double total = 0;
    for (const PhysicalStar& star : plan.stars) {
        const double side = 2.0 * psf.Radius(star.electrons) + 1;
        total += side * side * nodes;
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
    if (ProfileEvaluations(plan) > kMaxProfileEvaluations)
        throw Exception("the stars' images would take more than 4e9 profile evaluations: "
                        "fewer or fainter stars, a shorter exposure or a narrower profile");
    return plan;
}

void ExposePhysical(const PhysicalPlan& plan, const PhysicalSettings& settings,
                    const PhysicalExposure& exposure, const PhysicalBandSink& sink) {
    try {
        const FrameWork work(plan, settings, exposure.noiseless);
        const int32_t workers = exposure.threads > 0 ? exposure.threads : DefaultWorkers();
        std::vector<BandMaker> makers(static_cast<size_t>(workers), BandMaker(work));
        std::mutex lock;
        RunInTurn(work.Bands(), workers, [&](int32_t worker, int32_t band) {
            const PhysicalBand made = makers[static_cast<size_t>(worker)].Make(band);
            const std::lock_guard hold(lock);
            sink(made);
            return true;
        });
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
}

double SaturationLevel(const PhysicalSettings& settings) {
    return std::min(65535.0, std::floor(settings.fullWell / settings.gain + settings.bias + 0.5));
}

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
