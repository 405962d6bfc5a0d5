#include "Detector.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// The largest table of background counts: electron values times ADU values.
constexpr double kMaxCountTable = 4e6;

} // namespace

Detector::Detector(const PhysicalSettings& settings, const PhysicalOptics& optics, bool forCounts)
    : background_(optics.skyElectrons + optics.darkElectrons),
      fullWell_(static_cast<int64_t>(settings.fullWell)), readNoise_(settings.readNoise),
      perElectron_(1 / settings.gain), offset_(settings.bias + 0.5) {
    if (forCounts && background_ <= kMaxTabledPoissonMean) {
        backgroundElectrons_ = PoissonTable(background_);
        backgroundCounts_ = BackgroundCounts();
    }
}

void Detector::Expect(const FrameBand<float>& starlight, std::span<float> electrons) const {
    for (size_t i = 0; i < starlight.pixels.size(); ++i)
        electrons[i] = static_cast<float>(background_ + starlight.pixels[i]);
}

// Most pixels of a frame have no starlight or a fraction of an electron of
// it. Every pixel first takes a background pixel's count from the table, in
// one tight pass; then each pixel with starlight draws its star's Poisson
// number k, by inversion with one uniform u (k is 0 when u < exp(-star),
// which a lower bound of that settles for most): with k = 0 it keeps the
// background's count, drawn independently of u, else its charge is counted
// with k added. The stream is copied into a local for the loops, so that its
// state stays in registers.
void Detector::Read(const FrameBand<float>& starlight, RandomStream& random,
                    std::span<uint16_t> counts) const {
    RandomStream stream = random;
    const std::span<const float> light = starlight.pixels;
    if (backgroundCounts_) {
        const AliasTable& background = *backgroundCounts_;
        for (uint16_t& count : counts)
            count = static_cast<uint16_t>(background.Draw(stream));
        for (size_t i = 0; i < light.size(); ++i) {
            const float star = light[i];
            if (star == 0)
                continue;
            if (star >= kPoissonInversionLimit) {
                counts[i] = Count(stream, star);
                continue;
            }
            // exp(-s) > 1 - s + s^2/2 - s^3/6 for s > 0: the series cut
            // after a negative term.
            const double u = stream.Uniform(), s = star;
            if (u >= 1 - s * (1 - s * (0.5 - s / 6)))
                if (const int64_t k = PoissonInversion(star, u); k > 0)
                    counts[i] = CountOfCharge(stream, backgroundElectrons_->Draw(stream) + k);
        }
    } else {
        for (size_t i = 0; i < light.size(); ++i)
            counts[i] = Count(stream, light[i]);
    }
    random = stream;
}

// The distribution of the count of a pixel without starlight, which is most
// pixels: P(ADU = a) = sum over n of Poisson(n) times the chance that the read
// noise takes min(n, full well) into a's rounding interval, Phi from erfc.
// One uniform then draws what Count draws with two or three. No value without
// read noise or when the table would be too large.
std::optional<AliasTable> Detector::BackgroundCounts() const {
    if (readNoise_ <= 0)
        return std::nullopt;
    const InversionTable& poisson = *backgroundElectrons_;
    const double spread = 9 * readNoise_;
    const int64_t nLow = poisson.First(), nHigh = poisson.Last();
    const auto countOf = [&](double charge) {
        return std::clamp(std::floor(charge * perElectron_ + offset_), 0.0, 65535.0);
    };
    const auto aLow = static_cast<int64_t>(countOf(double(std::min(nLow, fullWell_)) - spread));
    const auto aHigh = static_cast<int64_t>(countOf(double(std::min(nHigh, fullWell_)) + spread));
    if (double(nHigh - nLow + 1) * double(aHigh - aLow + 1) > kMaxCountTable)
        return std::nullopt;
    const auto phi = [&](double charge) {
        return 0.5 * std::erfc(-charge / (readNoise_ * std::numbers::sqrt2));
    };
    std::vector<double> p(static_cast<size_t>(aHigh - aLow + 1));
    for (int64_t n = nLow; n <= nHigh; ++n) {
        const double electrons = double(std::min(n, fullWell_));
        const double weight = poisson.Probability(n);
        for (int64_t a = aLow; a <= aHigh; ++a) {
            // Count gives a for charges in [(a - offset) gain, (a + 1 - offset) gain),
            // everything below 1 for 0 and everything above 65535 for 65535.
            const double low = a == 0 ? -INFINITY : (double(a) - offset_) / perElectron_;
            const double high = a == 65535 ? INFINITY : (double(a) + 1 - offset_) / perElectron_;
            p[static_cast<size_t>(a - aLow)] +=
                weight * (phi(high - electrons) - phi(low - electrons));
        }
    }
    return AliasTable(aLow, p);
}

// Any pixel, its photons drawn whole.
uint16_t Detector::Count(RandomStream& random, float star) const {
    return CountOfCharge(random, backgroundElectrons_
                                     ? backgroundElectrons_->Draw(random) + random.Poisson(star)
                                     : random.Poisson(background_ + star));
}

// The count of a pixel whose photons and dark current left `electrons`: the
// full well, read noise, gain, bias and the converter.
uint16_t Detector::CountOfCharge(RandomStream& random, int64_t electrons) const {
    double charge = static_cast<double>(std::min(electrons, fullWell_));
    if (readNoise_ > 0)
        charge += readNoise_ * random.Normal();
    const double adu = charge * perElectron_ + offset_;
    if (!(adu >= 1))
        return 0;
    return adu >= 65535 ? uint16_t{65535} : static_cast<uint16_t>(static_cast<int32_t>(adu));
}

double SaturationLevel(const PhysicalSettings& settings) {
    return std::min(65535.0, std::floor(settings.fullWell / settings.gain + settings.bias + 0.5));
}
