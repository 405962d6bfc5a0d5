// The physical model's parts: its generators' distributions, the pixel-
// integrated profile, the optics of the default settings worked by hand, and
// the detector's chain.
#include "simulation/physical/Bleeding.h"
#include "simulation/physical/Detector.h"
#include "simulation/physical/FrameWcs.h"
#include "simulation/physical/PhysicalPsf.h"
#include "simulation/physical/PhysicalRandom.h"
#include "simulation/physical/PhysicalSynthesis.h"
#include "simulation/physical/StarCatalog.h"
#include "simulation/physical/StarTruth.h"

#include "platform/core/Exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>
#include <random>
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

TEST(PhysicalPsf, ColumnsRenderedAloneAreThoseOfTheWholeStamp) {
    const MoffatPsf psf(DefaultOptics());
    const PhysicalStar star{40.3, 63.8, 9, 2e6};
    StarStamp whole, part;
    psf.Render(star, whole);
    const int32_t right = whole.left + whole.width - 1;
    // One column through the centre, a run across the stamp's left edge, and
    // the last column alone: the values must not depend on where a part starts.
    for (const auto& [first, last] :
         {std::pair{40, 40}, std::pair{whole.left - 3, whole.left + 2}, std::pair{right, right}}) {
        psf.RenderColumns(star, first, last, part);
        ASSERT_EQ(part.left, std::max(first, whole.left));
        ASSERT_EQ(part.width, std::min(last, right) - part.left + 1);
        ASSERT_EQ(part.height, whole.height);
        for (int32_t row = 0; row < part.height; ++row)
            for (int32_t column = 0; column < part.width; ++column)
                EXPECT_EQ(part.values[size_t(row * part.width + column)],
                          whole.values[size_t(row * whole.width + column + part.left - whole.left)])
                    << "columns " << first << " to " << last;
    }
    psf.RenderColumns(star, right + 1, right + 9, part);
    EXPECT_EQ(part.width, 0);
    EXPECT_TRUE(part.values.empty());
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

// The saturation level is what pipelines take it to be: over many noisy
// pixels, every pixel whose charge is at the full well reads at least
// SATURATE, and none whose expected charge is below 90 % of it does.
TEST(Detector, SaturateFlagsEveryFullPixelAndNoPixelBelowNinetyPercent) {
    const struct {
        double readNoise;
        double gain;
        double fullWell;
    } cases[] = {{8, 1.5, 90000}, {20, 1.5, 90000}, {3, 0.5, 20000}, {50, 4, 200000}};
    for (const auto& c : cases) {
        PhysicalSettings settings;
        settings.readNoise = c.readNoise;
        settings.gain = c.gain;
        settings.fullWell = c.fullWell;
        const PhysicalOptics optics = DeriveOptics({1000, 100}, 1, SimulationTexts{}, settings);
        const Detector detector(settings, optics, true);
        const double saturate = SaturationLevel(settings);
        // Pixels below 90 %, at 90 %, and at 1.1 full wells, which puts the
        // charge at the cap (the Poisson sigma is under 1 % of the full well).
        std::vector<float> light;
        for (const double fraction : {0.5, 0.9, 1.1, 3.0})
            light.insert(light.end(), 25000, static_cast<float>(fraction * c.fullWell));
        const FrameBand<float> band{1000, 1, 100, light};
        std::vector<uint16_t> counts(light.size());
        RandomStream random(5, 1);
        detector.Read(band, random, counts);
        for (size_t i = 0; i < counts.size(); ++i) {
            if (light[i] > c.fullWell) {
                ASSERT_GE(counts[i], saturate) << c.readNoise << " pixel " << i;
            } else {
                ASSERT_LT(counts[i], saturate) << c.readNoise << " pixel " << i;
            }
        }
    }
}

// The star list's in-frame electrons are what the frame holds of each star:
// all of a star inside, half of one centred on an edge, a quarter of one on a
// corner; the noiseless frame holds their sum above its background.
TEST(StarTruth, InFrameElectronsAndTheEdgeFlagMatchTheFrame) {
    PhysicalPlan plan;
    plan.optics = DeriveOptics({120, 80}, 1, SimulationTexts{}, PhysicalSettings{});
    const struct {
        PhysicalStar star;
        double fraction;
        bool cut;
    } cases[] = {
        {{60.3, 40.1, 10, 1e6}, 1, false},   {{0.5, 40, 10, 1e6}, 0.5, true}, // on the left edge
        {{60, 80.5, 10, 1e6}, 0.5, true},                                     // on the top edge
        {{120.5, 0.5, 10, 1e6}, 0.25, true}, // on the bottom right corner
        {{-30, 40, 10, 1e6}, 0, true},       // beyond the left edge
    };
    double listed = 0;
    for (const auto& c : cases)
        plan.stars.push_back(c.star);
    const std::vector<StarTruth> truths = StarTruths(plan);
    ASSERT_EQ(truths.size(), std::size(cases));
    for (size_t i = 0; i < truths.size(); ++i) {
        // The stamp leaves out at most kStampLightOutside of the star's light.
        EXPECT_NEAR(truths[i].inFrame / 1e6, cases[i].fraction, kStampLightOutside) << i;
        EXPECT_EQ(truths[i].cut, cases[i].cut) << i;
        listed += truths[i].inFrame;
    }
    double frame = 0;
    const double background = plan.optics.skyElectrons + plan.optics.darkElectrons;
    std::mutex adding; // the bands arrive on the threads that make them
    ExposePhysical<float>(plan, PhysicalSettings{}, 2, [&](const FrameBand<float>& band) {
        double sum = 0;
        for (const float value : band.pixels)
            sum += value - background;
        const std::lock_guard hold(adding);
        frame += sum;
    });
    EXPECT_NEAR(frame / listed, 1, 1e-5);
}

// A catalogue as a survey query exports it: comments, quoted names in
// another case, extra columns, CRLF line ends, the magnitude in a column of
// its own name. Its stars land where the WCS puts them; those whose light
// cannot reach the frame are skipped, and each keeps its row.
TEST(StarCatalog, ReadsAnExportAndKeepsTheStarsWhoseLightReachesTheFrame) {
    PhysicalSettings settings;
    settings.centerRa = 150;
    settings.centerDec = 30;
    settings.rotation = 25;
    settings.distortion = 0.05;
    const PhysicalOptics optics = DeriveOptics({200, 100}, 1, SimulationTexts{}, settings);
    const FrameWcs wcs(optics, settings);
    const auto at = [&](double x, double y) {
        const SkyPosition sky = wcs.PixelToSky({x, y});
        return std::to_string(sky.ra) + "," + std::to_string(sky.dec);
    };
    const std::string text = "# query of 2026-12-01\r\n"
                             "\"id\", \"RA\",\"Dec\",Vmag,\"flag\"\r\n"
                             "a," +
                             at(50, 40) + ",12.5,x\r\n" +
                             "# a comment between rows\r\n"
                             "b," +
                             at(-3, 40) + ",14,\r\n" +          // just off the left edge
                             "c," + at(-300, 40) + ",14,\r\n" + // far off it
                             "d," + at(199.9, 99.9) + ",15,y\r\n\r\n";
    const StarCatalogText catalog{text, "vmag", "c.csv"};
    int64_t rows = 0;
    ForEachCatalogRow(catalog, [&](const CatalogStar&) { ++rows; });
    EXPECT_EQ(rows, 4);
    const std::vector<PhysicalStar> stars = CatalogStarsOnFrame(optics, settings, catalog);
    ASSERT_EQ(stars.size(), 3u);
    const struct {
        double x, y, magnitude;
        int64_t row;
    } expected[] = {{50, 40, 12.5, 1}, {-3, 40, 14, 2}, {199.9, 99.9, 15, 4}};
    for (size_t i = 0; i < stars.size(); ++i) {
        // to_string's six decimals of a degree: 0.004 pixel at 0.93"/pixel.
        EXPECT_NEAR(stars[i].x, expected[i].x, 0.01) << i;
        EXPECT_NEAR(stars[i].y, expected[i].y, 0.01) << i;
        EXPECT_EQ(stars[i].magnitude, expected[i].magnitude) << i;
        EXPECT_EQ(stars[i].catalogRow, expected[i].row) << i;
        EXPECT_DOUBLE_EQ(stars[i].electrons,
                         StarElectrons(optics, settings, expected[i].magnitude));
    }
}

// More stars on the frame than a frame may hold are refused as they are
// read, not after all of them are.
TEST(StarCatalog, RefusesMoreStarsOnTheFrameThanAFrameMayHold) {
    const PhysicalSettings settings;
    const PhysicalOptics optics = DeriveOptics({100, 100}, 1, SimulationTexts{}, settings);
    std::string text = "ra,dec,mag\n";
    for (int64_t i = 0; i <= kMaxPhysicalStars; ++i)
        text += "0,0,15\n";
    EXPECT_THROW(
        {
            try {
                (void)CatalogStarsOnFrame(optics, settings, {text, "mag", "c.csv"});
            } catch (const Exception& e) {
                EXPECT_EQ(std::string(e.what()), "c.csv puts more than 500000 stars on the frame");
                throw;
            }
        },
        Exception);
}

TEST(StarCatalog, RefusesABadRowNamingItsRowAndLine) {
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"ra,dec\n1,2\n", "c.csv has no column 'mag'"},
        {"", "c.csv has no column 'ra'"},
        {"ra,dec,mag\n1,2,3\n1,2\n", "c.csv row 2 (line 3): no value in column 'mag'"},
        {"ra,dec,mag\n\n1,,3\n", "c.csv row 1 (line 3): no value in column 'dec'"},
        {"mag,dec,ra\n3,2,1x\n", "c.csv row 1 (line 2): '1x' in column 'ra' is not a number"},
        {"ra,dec,mag\n1,2,nan\n", "c.csv row 1 (line 2): 'nan' in column 'mag' is not a number"},
        {"ra,dec,mag\n360.5,2,3\n", "c.csv row 1 (line 2): ra 360.5 is outside 0 to 360"},
        {"ra,dec,mag\n-1,2,3\n", "c.csv row 1 (line 2): ra -1 is outside 0 to 360"},
        {"ra,dec,mag\n#\n1,-90.01,3\n", "c.csv row 1 (line 3): dec -90.01 is outside -90 to 90"},
    };
    for (const auto& c : cases) {
        try {
            ForEachCatalogRow({c.text, "mag", "c.csv"}, [](const CatalogStar&) {});
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.text;
        }
    }
}

// A star of 1e7 electrons, over a hundred full wells, spills along its
// column across band edges: the frame's electrons above the background are
// the star's within the noise, and the same for any number of threads.
// Without spilling the charge above the full well is lost. A star of 1e8
// spills farther than the first rows summed around its full pixels, which
// must be widened for the charge to stay.
TEST(Bleeding, ConservesTheChargeAlongTheColumnAcrossBands) {
    struct Case {
        double electrons;
        int32_t height;
        double y;      // near the edge of two bands
        int32_t trail; // full pixels, far more than the core alone fills
    };
    for (const Case c : {Case{1e7, 300, 130.2, 111}, Case{1e8, 1200, 640.2, 1111}}) {
        SCOPED_TRACE(c.electrons);
        PhysicalSettings settings;
        PhysicalPlan plan;
        plan.optics = DeriveOptics({60, c.height}, 1, SimulationTexts{}, settings);
        plan.stars.push_back({30.3, c.y, 5, c.electrons});
        const double background = plan.optics.skyElectrons + plan.optics.darkElectrons;
        const auto expose = [&](const PhysicalSettings& s, int32_t threads) {
            std::vector<uint16_t> counts(size_t(60 * c.height));
            ExposePhysical<uint16_t>(plan, s, threads, [&](const FrameBand<uint16_t>& band) {
                std::copy(band.pixels.begin(), band.pixels.end(),
                          counts.begin() + (band.firstRow - 1) * 60);
            });
            return counts;
        };
        // A full pixel reads the output stage's top, which lies below the full
        // well: its charge is the full well.
        const auto electrons = [&](const std::vector<uint16_t>& counts) {
            double sum = 0;
            for (const uint16_t count : counts)
                sum +=
                    (count == SaturationLevel(settings) ? settings.fullWell
                                                        : (count - settings.bias) * settings.gain) -
                    background;
            return sum;
        };
        const std::vector<uint16_t> bled = expose(settings, 1);
        EXPECT_EQ(bled, expose(settings, 3));
        // The noise of the sum: every pixel's background, read noise and
        // rounding, and the star's photons outside the full pixels.
        const double sigma =
            std::sqrt(60 * c.height * (background + 64 + 1.5 * 1.5 / 12) + c.electrons / 10);
        EXPECT_NEAR(electrons(bled), c.electrons, 5 * sigma);
        // The trail: full pixels, read at the saturation level, up and down
        // the star's column.
        int32_t below = 0, above = 0, all = 0;
        for (size_t i = 0; i < bled.size(); ++i)
            if (bled[i] == SaturationLevel(settings)) {
                ++all;
                below += i % 60 == 29 && double(i / 60) < c.y - 15;
                above += i % 60 == 29 && double(i / 60) >= c.y + 15;
            }
        EXPECT_NEAR(all, c.trail, c.trail / 10);
        EXPECT_GT(below, 0);
        EXPECT_GT(above, 0);
        settings.bleed = false;
        EXPECT_LT(electrons(expose(settings, 1)), 0.5 * c.electrons);
    }
}

// Stars just below and above filling a well, many of them on the edges and
// corners of the squares the search screens, some close enough for two to
// fill a pixel together: every pixel whose noiseless charge, summed from the
// whole stamps, is above the full well is found full, and exactly the stars
// giving such a pixel the most are said to overfill one.
TEST(Bleeding, FindsEveryPixelAboveTheFullWellAndTheStarFillingIt) {
    const PhysicalSettings settings;
    PhysicalPlan plan;
    const int32_t side = 384; // 6 x 6 squares, few stars in each
    plan.optics = DeriveOptics({side, side}, 1, SimulationTexts{}, settings);
    const MoffatPsf psf(plan.optics);
    StarStamp stamp;
    psf.Render({100, 100, 10, 1}, stamp);
    const double peak = *std::max_element(stamp.values.begin(), stamp.values.end());
    std::mt19937 random(5);
    const auto uniform = [&] { return double(random()) / double(random.max()); };
    const auto near = [&](double edge) { return edge + 2 * uniform() - 1; };
    for (int32_t i = 0; i < 48; ++i) {
        const double x = i % 3 == 0 ? near(64.5 * (1 + i % 5)) : 1 + uniform() * side;
        const double y = i % 2 == 0 ? near(64.5 * (1 + i % 4)) : 1 + uniform() * side;
        plan.stars.push_back({x, y, 10, (0.7 + 0.6 * uniform()) * settings.fullWell / peak});
    }
    const double background = plan.optics.skyElectrons + plan.optics.darkElectrons;
    std::vector<double> charge(side * side, background), most(side * side, 0);
    std::vector<int32_t> giver(side * side, -1);
    for (size_t i = 0; i < plan.stars.size(); ++i) {
        psf.Render(plan.stars[i], stamp);
        for (int32_t row = 0; row < stamp.height; ++row)
            for (int32_t column = 0; column < stamp.width; ++column) {
                const int32_t x = stamp.left + column, y = stamp.bottom + row;
                if (x < 1 || x > side || y < 1 || y > side)
                    continue;
                const size_t at = size_t((y - 1) * side + x - 1);
                const float value = stamp.values[size_t(row * stamp.width + column)];
                charge[at] += value;
                if (value > most[at]) {
                    most[at] = value;
                    giver[at] = int32_t(i);
                }
            }
    }
    const Bleeding bleeding(plan, settings, psf, 3);
    std::vector<uint8_t> full(side * side, 0), fills(plan.stars.size(), 0);
    for (int32_t band = 0; band * kBandRows < side; ++band)
        for (const BledPixel& pixel : bleeding.Band(band))
            full[size_t(band * kBandRows * side) + pixel.index] = pixel.full;
    int32_t over = 0;
    for (size_t at = 0; at < charge.size(); ++at)
        if (charge[at] > settings.fullWell) {
            ++over;
            EXPECT_TRUE(full[at]) << "pixel " << at % side + 1 << ", " << at / side + 1;
            fills[size_t(giver[at])] = 1;
        }
    ASSERT_GT(over, 10);
    for (size_t i = 0; i < plan.stars.size(); ++i)
        EXPECT_EQ(bleeding.Bleeds(i), fills[i] != 0) << "star " << i;
}

} // namespace
