// The physical model's parts: its generators' distributions, the pixel-
// integrated profile, the optics of the default settings worked by hand, and
// the detector's chain.
#include "simulation/physical/Detector.h"
#include "simulation/physical/PhysicalPsf.h"
#include "simulation/physical/PhysicalRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

struct Moments {
    double mean = 0;
    double variance = 0;
};

template <typename Draw> Moments MomentsOf(int n, Draw draw) {
    double sum = 0, squares = 0;
    for (int i = 0; i < n; ++i) {
        const double x = draw();
        sum += x;
        squares += x * x;
    }
    const double mean = sum / n;
    return {mean, squares / n - mean * mean};
}

TEST(PhysicalRandom, PoissonHasItsMeanAsMeanAndVariance) {
    // Either side of the switch from inversion to PTRS at 10, and the table.
    constexpr int kDraws = 200000;
    for (const double mean : {0.05, 3.0, 9.99, 10.0, 37.5, 2500.0}) {
        RandomStream random(7, 1);
        const InversionTable table = PoissonTable(mean);
        const Moments direct = MomentsOf(kDraws, [&] { return double(random.Poisson(mean)); });
        const Moments tabled = MomentsOf(kDraws, [&] { return double(table.Draw(random)); });
        for (const Moments& m : {direct, tabled}) {
            // Five standard errors of the mean; 3 % of the variance.
            EXPECT_NEAR(m.mean, mean, 5 * std::sqrt(mean / kDraws)) << mean;
            EXPECT_NEAR(m.variance, mean, 0.03 * mean + 1e-3) << mean;
        }
    }
}

TEST(PhysicalRandom, AliasTableDrawsEachValueWithItsProbability) {
    // Uneven, with a value of probability 0 and one column that lends to many.
    const std::vector<double> p = {0.5, 0.0, 0.05, 0.2, 0.25};
    const AliasTable table(-2, p);
    RandomStream random(3, 9);
    constexpr int kDraws = 400000;
    std::vector<int> seen(p.size());
    for (int i = 0; i < kDraws; ++i) {
        const int64_t value = table.Draw(random);
        ASSERT_GE(value, -2);
        ASSERT_LE(value, 2);
        ++seen[size_t(value + 2)];
    }
    for (size_t i = 0; i < p.size(); ++i)
        EXPECT_NEAR(seen[i] / double(kDraws), p[i], 5 * std::sqrt(p[i] / kDraws) + 1e-9) << i;
}

TEST(PhysicalRandom, NormalHasUnitVarianceAndItsTails) {
    RandomStream random(11, 3);
    constexpr int kDraws = 1000000;
    int beyond3 = 0;
    const Moments m = MomentsOf(kDraws, [&] {
        const double z = random.Normal();
        beyond3 += std::fabs(z) > 3;
        return z;
    });
    EXPECT_NEAR(m.mean, 0, 0.005);
    EXPECT_NEAR(m.variance, 1, 0.005);
    EXPECT_NEAR(beyond3 / double(kDraws), 0.0026998, 0.0003); // 2 (1 - Phi(3))
}

TEST(PhysicalRandom, StreamsRepeatForTheirSeedAndDifferBetweenStreams) {
    RandomStream a(5, 2), b(5, 2), c(5, 3), d(6, 2);
    const uint64_t first = a.Next();
    EXPECT_EQ(first, b.Next());
    EXPECT_NE(first, c.Next());
    EXPECT_NE(first, d.Next());
}

PhysicalOptics DefaultOptics() {
    return DeriveOptics({768, 512}, 1, SimulationTexts{}, PhysicalSettings{});
}

TEST(PhysicalOptics, DefaultsWorkedByHand) {
    const PhysicalOptics o = DefaultOptics();
    // 206264.8 * 9 um / 2000 mm; diffraction 1.03 * 550 nm / 200 mm = 0.58425".
    EXPECT_NEAR(o.pixelScale, 0.92819, 1e-5);
    EXPECT_NEAR(o.diffractionFwhm, 0.58425, 1e-5);
    EXPECT_NEAR(o.fwhm, std::sqrt(2.0 * 2 + 0.58425 * 0.58425) / 0.92819, 1e-4);
    // 1005.3 photons/s/cm2/A * 880 A * 314.16 cm2 * 0.8 * 0.6.
    EXPECT_NEAR(o.electronsV0 / 1.3340e8, 1, 1e-3);
    // 10^(-0.4 * 21) of that per square arcsecond, 0.8615 arcsec2, 60 s.
    EXPECT_NEAR(o.skyElectrons, 1.3340e8 * std::pow(10, -8.4) * 0.92819 * 0.92819 * 60, 0.05);
    EXPECT_DOUBLE_EQ(o.darkElectrons, 0.02 * 60);
    EXPECT_NEAR(MoffatEnclosed(o, 1e6), 1, 1e-12);
    EXPECT_NEAR(MoffatEnclosed(o, o.moffatAlpha), 1 - std::pow(2.0, 1 - kMoffatBeta), 1e-12);
}

TEST(PhysicalPsf, StampHoldsTheStarsElectronsCentredOnItsSubPixelPosition) {
    // The stamp is not rescaled: it holds the light on its square, all but
    // at most kStampLightOutside of the star's.
    const PhysicalOptics optics = DefaultOptics();
    const MoffatPsf psf(optics);
    StarStamp stamp;
    for (const double x : {10.0, 10.25, 10.5, 10.8}) {
        const PhysicalStar star{x, 20.37, 12, 1e5};
        psf.Render(star, stamp);
        double total = 0, sx = 0, sy = 0;
        for (int32_t row = 0; row < stamp.height; ++row)
            for (int32_t column = 0; column < stamp.width; ++column) {
                const double v = stamp.values[size_t(row * stamp.width + column)];
                total += v;
                sx += v * (stamp.left + column);
                sy += v * (stamp.bottom + row);
            }
        EXPECT_LE(total, 1e5) << x;
        EXPECT_GE(total, 1e5 * (1 - kStampLightOutside)) << x;
        EXPECT_NEAR(sx / total, x, 0.01) << x;
        EXPECT_NEAR(sy / total, 20.37, 0.01) << x;
    }
}

PhysicalOptics OpticsOfFwhm(double fwhm) {
    PhysicalOptics optics;
    optics.fwhm = fwhm;
    optics.moffatAlpha = MoffatAlpha(fwhm);
    return optics;
}

// The profile's integral over [x0, x0 + 1] x [y0, y0 + 1] (offsets from the
// centre, pixels) by 4 x 4 Gauss-Legendre nodes in each of m x m sub-squares,
// m large enough that the sub-squares are a quarter alpha or less.
double FineIntegral(double x0, double y0, double alpha) {
    static const double node[4] = {-0.8611363115940526, -0.3399810435848563, 0.3399810435848563,
                                   0.8611363115940526};
    static const double weight[4] = {0.3478548451374538, 0.6521451548625461, 0.6521451548625461,
                                     0.3478548451374538};
    const int m = std::max(2, int(std::ceil(4 / alpha)));
    const double h = 1.0 / m, a2 = alpha * alpha;
    double sum = 0;
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j)
            for (int k = 0; k < 4; ++k)
                for (int l = 0; l < 4; ++l) {
                    const double x = x0 + h * (i + 0.5 + 0.5 * node[k]);
                    const double y = y0 + h * (j + 0.5 + 0.5 * node[l]);
                    sum += weight[k] * weight[l] * std::pow(1 + (x * x + y * y) / a2, -kMoffatBeta);
                }
    return sum * (kMoffatBeta - 1) / (std::numbers::pi * a2) * h * h / 4;
}

TEST(PhysicalPsf, EveryPixelMatchesAFineIntegrationAtAnyWidthAndPosition) {
    // From far narrower than a pixel, where the pixel that holds the centre
    // takes nearly all the light and the edge between two pixels splits it,
    // to broad; each pixel within 5 of the centre, in units of the star's light.
    const double positions[][2] = {{0, 0}, {0.5, 0}, {0.5, 0.5}, {0.37, -0.21}};
    for (const double fwhm : {0.05, 0.3, 1.0, 3.0, 20.0}) {
        const PhysicalOptics optics = OpticsOfFwhm(fwhm);
        const MoffatPsf psf(optics);
        StarStamp stamp;
        for (const auto& p : positions) {
            const PhysicalStar star{100 + p[0], 200 + p[1], 10, 1};
            psf.Render(star, stamp);
            double largest = 0;
            for (int32_t row = 0; row < stamp.height; ++row)
                for (int32_t column = 0; column < stamp.width; ++column) {
                    const double dx = stamp.left + column - 0.5 - star.x;
                    const double dy = stamp.bottom + row - 0.5 - star.y;
                    if (std::fabs(dx) > 5.5 || std::fabs(dy) > 5.5)
                        continue;
                    const double fine = FineIntegral(dx, dy, optics.moffatAlpha);
                    largest = std::max(
                        largest,
                        std::fabs(fine - stamp.values[size_t(row * stamp.width + column)]));
                }
            EXPECT_LT(largest, 1e-5) << "FWHM " << fwhm << " at +" << p[0] << ", +" << p[1];
        }
    }
}

TEST(PhysicalPsf, RowsRenderedAloneAreThoseOfTheWholeStamp) {
    const MoffatPsf psf(DefaultOptics());
    const PhysicalStar star{40.3, 63.8, 9, 2e6};
    StarStamp whole, part;
    psf.Render(star, whole);
    psf.Render(star, 64, 70, part); // a band's edge through the stamp
    ASSERT_EQ(part.bottom, 64);
    ASSERT_EQ(part.height, std::min(70, whole.bottom + whole.height - 1) - 64 + 1);
    for (int32_t row = 0; row < part.height; ++row)
        for (int32_t column = 0; column < part.width; ++column)
            EXPECT_EQ(part.values[size_t(row * part.width + column)],
                      whole.values[size_t((row + 64 - whole.bottom) * whole.width + column)]);
    psf.Render(star, 1000, 1063, part);
    EXPECT_EQ(part.height, 0);
}

TEST(PhysicalPsf, PixelIntegralMatchesAFineSumWhereSamplingAtCentresWouldNot) {
    // A narrow profile (FWHM about 1.1 pixel): the centre pixel's share from
    // the quadrature against a 64 x 64 midpoint sum of the same pixel.
    SimulationTexts texts;
    texts.seeing = "1";
    PhysicalSettings settings;
    const PhysicalOptics optics = DeriveOptics({64, 64}, 1, texts, settings);
    const MoffatPsf psf(optics);
    StarStamp stamp;
    psf.Render({32, 32, 10, 1}, stamp);
    const double centre = stamp.values[size_t(stamp.width * stamp.height / 2)];
    const double a2 = optics.moffatAlpha * optics.moffatAlpha;
    const double density = (kMoffatBeta - 1) / (std::numbers::pi * a2);
    double fine = 0;
    for (int i = 0; i < 64; ++i)
        for (int j = 0; j < 64; ++j) {
            const double dx = (i + 0.5) / 64 - 0.5, dy = (j + 0.5) / 64 - 0.5;
            fine += density * std::pow(1 + (dx * dx + dy * dy) / a2, -kMoffatBeta) / 4096;
        }
    EXPECT_NEAR(centre / fine, 1, 0.002);
    EXPECT_GT(density / fine, 1.05); // the centre's value alone would be far off
}

// Without sky, dark current or read noise every pixel's count is exact: the
// bias, or the full well's charge, or the converter's top, in that order.
TEST(Detector, CapsTheChargeAtTheFullWellAndTheCountAtTheConverter) {
    const struct {
        double fullWell;
        double gain;
        float light;
        uint16_t count;
    } cases[] = {
        {90000, 1.5, 0, 1000},     // no charge: the bias
        {90000, 1.5, 1e7f, 61000}, // 90000 e- / 1.5 + 1000
        {1e6, 1, 1e7f, 65535},     // the converter's top before the full well's
    };
    for (const auto& c : cases) {
        PhysicalSettings settings;
        settings.exposure = 0;
        settings.readNoise = 0;
        settings.fullWell = c.fullWell;
        settings.gain = c.gain;
        const PhysicalOptics optics = DeriveOptics({8, 2}, 1, SimulationTexts{}, settings);
        const Detector detector(settings, optics, true);
        const std::vector<float> light(16, c.light);
        const FrameBand<float> band{8, 1, 2, light};
        std::vector<uint16_t> counts(16);
        RandomStream random(1, 1);
        detector.Read(band, random, counts);
        std::vector<float> expected(16);
        detector.Expect(band, expected);
        for (size_t i = 0; i < counts.size(); ++i) {
            EXPECT_EQ(counts[i], c.count) << c.fullWell << " " << c.light;
            EXPECT_EQ(expected[i], c.light) << "no cap, no noise in the expectation";
        }
        if (c.light > c.fullWell) {
            EXPECT_EQ(c.count, SaturationLevel(settings)) << c.fullWell;
        }
    }
}

TEST(Detector, CountsHaveTheMeanAndVarianceOfTheirChargeForAnyStarlight) {
    // No starlight (one draw from the background's table), a fraction of an
    // electron and a few (the star's number drawn first, by inversion), and
    // more (drawn whole): the mean and variance of the CCD equation.
    PhysicalSettings settings;
    const PhysicalOptics optics = DeriveOptics({1000, 200}, 1, SimulationTexts{}, settings);
    const Detector detector(settings, optics, true);
    const double background = optics.skyElectrons + optics.darkElectrons;
    for (const float light : {0.0f, 0.3f, 4.0f, 60.0f}) {
        const std::vector<float> starlight(200000, light);
        const FrameBand<float> band{1000, 1, 200, starlight};
        std::vector<uint16_t> counts(starlight.size());
        RandomStream random(4, 2);
        detector.Read(band, random, counts);
        const Moments m = MomentsOf(int(counts.size()),
                                    [&, i = size_t{0}]() mutable { return double(counts[i++]); });
        const double charge = background + light;
        const double variance =
            (charge + settings.readNoise * settings.readNoise) / (settings.gain * settings.gain) +
            1.0 / 12;
        EXPECT_NEAR(m.mean, settings.bias + charge / settings.gain,
                    5 * std::sqrt(variance / counts.size()))
            << light;
        EXPECT_NEAR(m.variance / variance, 1, 0.02) << light;
    }
}

} // namespace
