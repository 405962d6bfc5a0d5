#include "Detector.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <vector>

namespace {

// The largest table of background counts: electron values times ADU values.
constexpr double kMaxCountTable = 4e6;

// The electrons per pixel of the uniform light the frame's kind receives.
double UniformLight(const PhysicalSettings& settings, const PhysicalOptics& optics) {
    switch (settings.frame) {
    case FrameKind::Light:
        return optics.skyElectrons;
    case FrameKind::Flat:
        return settings.flatLevel;
    case FrameKind::Bias:
    case FrameKind::Dark:
        break;
    }
    return 0;
}

// A band's cosmic-ray charges, whole electrons, read pixel by pixel in the
// band's order: the hits hold one entry a pixel, by row, then column (every
// track's charge in a pixel summed when drawn), so the next hit's pixel is
// all a pass over the band has to watch for. A hit whose charge rounds to 0
// is no charge.
class BandHits {
public:
    BandHits(std::span<const CosmicHit> hits, const FrameBand<float>& band)
        : hits_(hits), band_(band) {}

    // The pixel of the next hit, or the band's end when none is left.
    [[nodiscard]] size_t NextPixel() const {
        return next_ < hits_.size() ? IndexOf(hits_[next_]) : band_.pixels.size();
    }
    // The next hit's charge, passing it.
    [[nodiscard]] int64_t Take() { return std::llround(hits_[next_++].electrons); }
    // The charge of pixel `index`, 0 when no hit is there.
    [[nodiscard]] int64_t At(size_t index) const {
        const auto hit =
            std::lower_bound(hits_.begin(), hits_.end(), index,
                             [&](const CosmicHit& h, size_t i) { return IndexOf(h) < i; });
        return hit != hits_.end() && IndexOf(*hit) == index ? std::llround(hit->electrons) : 0;
    }

private:
    [[nodiscard]] size_t IndexOf(const CosmicHit& hit) const {
        return static_cast<size_t>(hit.row - band_.firstRow) * static_cast<size_t>(band_.width) +
               static_cast<size_t>(hit.column - 1);
    }

    std::span<const CosmicHit> hits_;
    const FrameBand<float>& band_;
    size_t next_ = 0;
};

} // namespace

Detector::Detector(const PhysicalSettings& settings, const PhysicalOptics& optics, bool forCounts,
                   const CameraChip* chip)
    : chip_(chip), light_(UniformLight(settings, optics)), dark_(optics.darkElectrons),
      background_(light_ + dark_), fullWell_(static_cast<int64_t>(settings.fullWell)),
      readNoise_(settings.readNoise), perElectron_(1 / settings.gain), offset_(settings.bias + 0.5),
      topCount_(static_cast<int64_t>(SaturationLevel(settings))) {
    if (forCounts && !chip && background_ <= kMaxTabledPoissonMean) {
        backgroundElectrons_ = PoissonTable(background_);
        backgroundCounts_ = BackgroundCounts();
    }
}

void Detector::Expect(const FrameBand<float>& starlight, std::span<float> electrons) const {
    if (!chip_) {
        for (size_t i = 0; i < starlight.pixels.size(); ++i)
            electrons[i] = static_cast<float>(background_ + starlight.pixels[i]);
        return;
    }
    const auto width = static_cast<size_t>(starlight.width);
    for (int32_t r = 0; r < starlight.rows; ++r) {
        const std::span<const float> response = chip_->Response(starlight.firstRow + r);
        const std::span<const float> dark = chip_->Dark(starlight.firstRow + r);
        const std::span<const float> star = starlight.Row(r);
        for (size_t x = 0; x < width; ++x)
            electrons[r * width + x] =
                static_cast<float>((light_ + star[x]) * response[x] + dark_ * dark[x]);
    }
}

void Detector::Read(const FrameBand<float>& starlight, std::span<const CosmicHit> hits,
                    RandomStream& random, std::span<uint16_t> counts,
                    std::span<const BledPixel> bled, RandomStream& bledRandom) const {
    if (!chip_ && backgroundCounts_) {
        ReadUniform(starlight, hits, random, counts);
        const BandHits charges(hits, starlight);
        for (const BledPixel& pixel : bled)
            counts[pixel.index] = BledCount(bledRandom, background_ + starlight.pixels[pixel.index],
                                            pixel, charges.At(pixel.index), offset_);
        return;
    }
    BandHits charges(hits, starlight);
    size_t hitPixel = charges.NextPixel();
    auto next = bled.begin();
    const auto width = static_cast<size_t>(starlight.width);
    for (int32_t r = 0; r < starlight.rows; ++r) {
        const int32_t row = starlight.firstRow + r;
        // The camera's pixels each have their own mean from its response and
        // dark current, drawn by RandomStream::Poisson, and their own bias.
        std::span<const float> response, dark;
        if (chip_) {
            response = chip_->Response(row);
            dark = chip_->Dark(row);
        }
        for (size_t x = 0; x < width; ++x) {
            const size_t i = static_cast<size_t>(r) * width + x;
            const float star = starlight.pixels[i];
            int64_t charge = 0;
            if (i == hitPixel) {
                charge = charges.Take();
                hitPixel = charges.NextPixel();
            }
            double mean = background_ + star, offset = offset_;
            if (chip_) {
                mean = (light_ + star) * response[x] + dark_ * dark[x];
                offset += chip_->Bias(static_cast<int32_t>(x) + 1, row);
                counts[i] = ChipCount(random, mean, charge, offset);
            } else {
                counts[i] = Count(random, star, charge);
            }
            if (next != bled.end() && next->index == i)
                counts[i] = BledCount(bledRandom, mean, *next++, charge, offset);
        }
    }
}

// A pixel with starlight and without cosmic charge, whose count holds a
// background pixel's: its star's Poisson number k is drawn by inversion
// with one uniform u (k is 0 when u < exp(-star), which a lower bound of
// that settles for most): with k = 0 it keeps the background's count, drawn
// independently of u, else its charge is counted with k added. With more
// starlight than inversion serves it counts its charge whole.
inline void Detector::ReadStarlight(float star, RandomStream& stream, uint16_t& count) const {
    if (star >= kPoissonInversionLimit) {
        count = Count(stream, star, 0);
        return;
    }
    // exp(-s) > 1 - s + s^2/2 - s^3/6 for s > 0: the series cut after a
    // negative term.
    const double u = stream.Uniform(), s = star;
    if (u >= 1 - s * (1 - s * (0.5 - s / 6)))
        if (const int64_t k = PoissonInversion(star, u); k > 0)
            count = CountOfCharge(stream, backgroundElectrons_->Draw(stream) + k);
}

// A perfect chip under uniform light, whose background is tabulated. Most
// pixels of a frame have no starlight or a fraction of an electron of it.
// Every pixel first takes a background pixel's count from the table, in one
// tight pass; then the pixels with starlight are read as ReadStarlight says,
// and a pixel a cosmic ray hit counts its charge whole. The stream is copied
// into a local for the loops, so that its state stays in registers.
void Detector::ReadUniform(const FrameBand<float>& starlight, std::span<const CosmicHit> hits,
                           RandomStream& random, std::span<uint16_t> counts) const {
    RandomStream stream = random;
    const AliasTable& background = *backgroundCounts_;
    for (uint16_t& count : counts)
        count = static_cast<uint16_t>(background.Draw(stream));
    const std::span<const float> light = starlight.pixels;
    BandHits charges(hits, starlight);
    for (size_t i = 0; i < light.size(); ++i) {
        const size_t hitPixel = charges.NextPixel();
        for (; i < hitPixel; ++i)
            if (light[i] != 0)
                ReadStarlight(light[i], stream, counts[i]);
        if (i == light.size())
            break;
        if (const int64_t charge = charges.Take(); charge != 0)
            counts[i] = Count(stream, light[i], charge);
        else if (light[i] != 0)
            ReadStarlight(light[i], stream, counts[i]);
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
        return std::clamp(std::floor(charge * perElectron_ + offset_), 0.0, double(topCount_));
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
            // everything below 1 for 0 and everything from the top up for the top.
            const double low = a == 0 ? -INFINITY : (double(a) - offset_) / perElectron_;
            const double high =
                a == topCount_ ? INFINITY : (double(a) + 1 - offset_) / perElectron_;
            p[static_cast<size_t>(a - aLow)] +=
                weight * (phi(high - electrons) - phi(low - electrons));
        }
    }
    return AliasTable(aLow, p);
}

// Any pixel of a perfect chip, its photons drawn whole.
uint16_t Detector::Count(RandomStream& random, float star, int64_t extra) const {
    return CountOfCharge(random,
                         extra + (backgroundElectrons_
                                      ? backgroundElectrons_->Draw(random) + random.Poisson(star)
                                      : random.Poisson(background_ + star)));
}

// The count of a pixel of a perfect chip whose photons, dark current and
// cosmic rays left `electrons`: the full well, read noise, gain, bias and the
// converter.
uint16_t Detector::CountOfCharge(RandomStream& random, int64_t electrons) const {
    double charge = static_cast<double>(std::min(electrons, fullWell_));
    if (readNoise_ > 0)
        charge += readNoise_ * random.Normal();
    return Convert(charge, offset_);
}

uint16_t Detector::ChipCount(RandomStream& random, double mean, int64_t extra,
                             double offset) const {
    double charge = static_cast<double>(std::min(random.Poisson(mean) + extra, fullWell_));
    if (readNoise_ > 0)
        charge += readNoise_ * random.Normal();
    return Convert(charge, offset);
}

// A pixel the spilling reached: a full one holds the full well exactly (what
// came beyond it flowed on), another its own Poisson electrons and the
// expected charge that flowed in, up to the full well.
uint16_t Detector::BledCount(RandomStream& random, double mean, const BledPixel& bled,
                             int64_t extra, double offset) const {
    int64_t electrons = fullWell_;
    if (!bled.full)
        electrons =
            std::min<int64_t>(random.Poisson(mean) + std::llround(bled.spill) + extra, fullWell_);
    double charge = static_cast<double>(electrons);
    if (readNoise_ > 0)
        charge += readNoise_ * random.Normal();
    return Convert(charge, offset);
}

// The output stage and the converter: a signal of electrons with its read
// noise becomes a count, held at the stage's top. The top lies below the
// full well by more than the read noise reaches, as a camera's gain and
// offset are set so that the output saturates before the pixel does: a
// full pixel then reads one noiseless level.
uint16_t Detector::Convert(double signal, double offset) const {
    const double adu = signal * perElectron_ + offset;
    if (!(adu >= 1))
        return 0;
    return adu >= double(topCount_) ? static_cast<uint16_t>(topCount_)
                                    : static_cast<uint16_t>(static_cast<int32_t>(adu));
}

double OutputTopElectrons(const PhysicalSettings& settings) {
    return settings.fullWell - kOutputTopMargin * settings.readNoise;
}

double SaturationLevel(const PhysicalSettings& settings) {
    return std::min(65535.0,
                    std::floor(OutputTopElectrons(settings) / settings.gain + settings.bias + 0.5));
}
