#include "PhysicalSynthesis.h"

#include "PhysicalPsf.h"
#include "PhysicalRandom.h"
#include "Synthesis.h"

#include "platform/Exceptions.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <new>
#include <numbers>
#include <optional>
#include <system_error>
#include <thread>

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

class BandMaker {
public:
    BandMaker(const PhysicalPlan& plan, const PhysicalSettings& settings,
              const PhysicalExposure& exposure, PhysicalFrame& frame)
        : plan_(plan), settings_(settings), exposure_(exposure), frame_(frame), psf_(plan.optics),
          width_(plan.optics.size.width), height_(plan.optics.size.height) {
        detector_.background = plan.optics.skyElectrons + plan.optics.darkElectrons;
        detector_.fullWell = static_cast<int64_t>(settings.fullWell);
        detector_.readNoise = settings.readNoise;
        detector_.perElectron = 1 / settings.gain;
        detector_.offset = settings.bias + 0.5;
        if (!exposure.noiseless && detector_.background <= kMaxTabledPoissonMean) {
            detector_.backgroundElectrons = PoissonTable(detector_.background);
            detector_.backgroundCounts =
                BackgroundCounts(detector_, *detector_.backgroundElectrons);
        }
        SortStarsIntoBands();
    }

    [[nodiscard]] int32_t Bands() const { return static_cast<int32_t>(bandStars_.size()); }

    // Band k: FITS rows k * kBandRows + 1 up to the next band or the top.
    void Make(int32_t band) {
        const int32_t first = band * kBandRows + 1;
        const int32_t rows = std::min(kBandRows, height_ - first + 1);
        light_.assign(static_cast<size_t>(width_) * static_cast<size_t>(rows), 0.0f);
        for (const uint32_t index : bandStars_[static_cast<size_t>(band)])
            AddStar(plan_.stars[index], first, rows);
        RandomStream random(settings_.noiseSeed, static_cast<uint64_t>(band) + 1);
        for (int32_t r = 0; r < rows; ++r) {
            const size_t fromTop = static_cast<size_t>(height_ - (first + r));
            const float* light = light_.data() + static_cast<size_t>(r) * width_;
            const size_t out = fromTop * static_cast<size_t>(width_);
            if (exposure_.noiseless)
                for (int32_t x = 0; x < width_; ++x)
                    frame_.expected[out + x] = static_cast<float>(detector_.background + light[x]);
            else
                for (int32_t x = 0; x < width_; ++x)
                    frame_.counts[out + x] = Count(detector_, random, light[x]);
        }
    }

private:
    void SortStarsIntoBands() {
        bandStars_.resize(static_cast<size_t>((height_ + kBandRows - 1) / kBandRows));
        for (size_t i = 0; i < plan_.stars.size(); ++i) {
            const PhysicalStar& star = plan_.stars[i];
            const int32_t radius = psf_.Radius(star.electrons);
            const int32_t centre = static_cast<int32_t>(std::floor(star.y + 0.5));
            const int32_t low = std::max(centre - radius, 1);
            const int32_t high = std::min(centre + radius, height_);
            for (int32_t band = (low - 1) / kBandRows;
                 low <= high && band <= (high - 1) / kBandRows; ++band)
                bandStars_[static_cast<size_t>(band)].push_back(static_cast<uint32_t>(i));
        }
    }

    void AddStar(const PhysicalStar& star, int32_t first, int32_t rows) {
        psf_.Render(star, stamp_);
        const int32_t side = stamp_.side;
        const int32_t rowLow = std::max(stamp_.bottom, first);
        const int32_t rowHigh = std::min(stamp_.bottom + side - 1, first + rows - 1);
        const int32_t columnLow = std::max(stamp_.left, 1);
        const int32_t columnHigh = std::min(stamp_.left + side - 1, width_);
        for (int32_t y = rowLow; y <= rowHigh; ++y) {
            const float* source =
                stamp_.values.data() + static_cast<size_t>(y - stamp_.bottom) * side;
            float* target = light_.data() + static_cast<size_t>(y - first) * width_;
            for (int32_t x = columnLow; x <= columnHigh; ++x)
                target[x - 1] += source[x - stamp_.left];
        }
    }

    const PhysicalPlan& plan_;
    const PhysicalSettings& settings_;
    const PhysicalExposure& exposure_;
    PhysicalFrame& frame_;
    MoffatPsf psf_;
    int32_t width_;
    int32_t height_;
    Detector detector_;
    std::vector<std::vector<uint32_t>> bandStars_;
    // Per thread: each thread has its own BandMaker copy of these.
    std::vector<float> light_;
    StarStamp stamp_;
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
    const Synthesis sizeStep(texts, binningFactor);
    if (const auto refusal = sizeStep.Refusal())
        throw Exception(*refusal);
    PhysicalPlan plan;
    plan.optics = DeriveOptics(sizeStep.Size(), binningFactor, texts, settings);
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

PhysicalFrame ExposePhysical(const PhysicalPlan& plan, const PhysicalSettings& settings,
                             const PhysicalExposure& exposure) {
    PhysicalFrame frame;
    const size_t pixels =
        static_cast<size_t>(plan.optics.size.width) * static_cast<size_t>(plan.optics.size.height);
    try {
        if (exposure.noiseless)
            frame.expected.resize(pixels);
        else
            frame.counts.resize(pixels);
        const BandMaker prototype(plan, settings, exposure, frame);
        std::atomic<int32_t> next{0};
        std::exception_ptr failure;
        std::mutex failureLock;
        auto work = [&] {
            try {
                BandMaker maker = prototype;
                for (int32_t band = next++; band < maker.Bands(); band = next++)
                    maker.Make(band);
            } catch (...) {
                const std::lock_guard lock(failureLock);
                failure = std::current_exception();
                next = prototype.Bands();
            }
        };
        std::vector<std::thread> helpers;
        // A thread the system will not give leaves its bands to the others.
        for (int32_t t = 1; t < exposure.threads; ++t) {
            try {
                helpers.emplace_back(work);
            } catch (const std::system_error&) {
                break;
            }
        }
        work();
        for (std::thread& helper : helpers)
            helper.join();
        if (failure)
            std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
    return frame;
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
