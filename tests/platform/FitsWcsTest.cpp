// The TAN and TAN-SIP evaluator against astropy's all_pix2world for the same
// headers (tests/platform/fits-wcs-expected.py prints the table).
#include "platform/core/FitsWcs.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Point {
    double x, y, ra, dec;
};
struct WcsCase {
    const char* name;
    std::vector<std::string> cards;
    std::vector<Point> points;
};

const WcsCase kCases[] = {
    {"CD matrix",
     {"CTYPE1  = 'RA---TAN'", "CTYPE2  = 'DEC--TAN'", "CRPIX1  =                 50.5",
      "CRPIX2  =                 40.5", "CRVAL1  =                83.63",
      "CRVAL2  =                22.01", "CD1_1   =             -0.00025",
      "CD1_2   =                3E-05", "CD2_1   =              2.8E-05",
      "CD2_2   =              0.00025"},
     {{1, 1, 83.642068696046, 21.998738558687},
      {50.5, 40.5, 83.630000000000, 22.010000000000},
      {200, 160, 83.593544985052, 22.044056961449},
      {17.25, 133.5, 83.641977162401, 22.032318563556}}},
    {"CDELT and PC, across RA 0",
     {"CTYPE1  = 'RA---TAN'", "CTYPE2  = 'DEC--TAN'", "CRPIX1  =                   10",
      "CRPIX2  =                   20", "CRVAL1  =                359.9",
      "CRVAL2  =                  -45", "CDELT1  =               -0.001",
      "CDELT2  =                0.001", "PC1_1   =   0.8660253999999999",
      "PC1_2   =                 -0.5", "PC2_1   =                  0.5",
      "PC2_2   =   0.8660253999999999"},
     {{1, 1, 359.897586792384, -45.020954456256},
      {50.5, 40.5, 359.864916796545, -44.961991114363},
      {200, 160, 359.766796397688, -44.783680053560},
      {17.25, 133.5, 359.971250440878, -44.898059073775}}},
    {"SIP",
     {"CTYPE1  = 'RA---TAN-SIP'", "CTYPE2  = 'DEC--TAN-SIP'", "CRPIX1  =                  100",
      "CRPIX2  =                   80", "CRVAL1  =                150.1",
      "CRVAL2  =                  2.2", "CD1_1   =              -0.0003",
      "CD1_2   =                  0.0", "CD2_1   =                  0.0",
      "CD2_2   =               0.0003", "A_ORDER =                    2",
      "B_ORDER =                    2", "A_2_0   =                2E-05",
      "A_1_1   =               -1E-05", "A_0_2   =                3E-06",
      "B_2_0   =               -4E-06", "B_1_1   =              1.5E-05",
      "B_0_2   =                2E-05"},
     {{1, 1, 150.129680444335, 2.176360588913},
      {50.5, 40.5, 150.114850588064, 2.188165146564},
      {200, 160, 150.069935598092, 2.224062092713},
      {17.25, 133.5, 150.124786591828, 2.216038826785}}},
    {"near the pole",
     {"CTYPE1  = 'RA---TAN'", "CTYPE2  = 'DEC--TAN'", "CRPIX1  =                    1",
      "CRPIX2  =                    1", "CRVAL1  =                   10",
      "CRVAL2  =    89.90000000000001", "CDELT1  =                -0.01",
      "CDELT2  =                 0.01"},
     {{1, 1, 10.000000000000, 89.900000000000},
      {50.5, 40.5, 249.206813167548, 89.423787966308},
      {200, 160, 243.176240839946, 87.515675295876},
      {17.25, 133.5, 197.556356051539, 88.764510411231}}},
};

// Cards as a header holds them: 80 characters each.
std::vector<std::string> Padded(std::vector<std::string> cards) {
    for (std::string& card : cards)
        card.resize(80, ' ');
    return cards;
}

TEST(FitsWcsTest, AgreesWithAstropyToAMilliarcsecond) {
    for (const WcsCase& c : kCases) {
        const auto wcs = FitsWcs::FromCards(Padded(c.cards));
        ASSERT_TRUE(wcs) << c.name;
        for (const Point& p : c.points) {
            const SkyPosition sky = wcs->Sky(p.x, p.y);
            const double dRa = std::remainder(sky.ra - p.ra, 360.0) * std::cos(p.dec * M_PI / 180);
            EXPECT_NEAR(dRa * 3600, 0, 1e-3) << c.name << " at " << p.x << ", " << p.y;
            EXPECT_NEAR((sky.dec - p.dec) * 3600, 0, 1e-3)
                << c.name << " at " << p.x << ", " << p.y;
        }
    }
}

TEST(FitsWcsTest, OtherProjectionsAndSingularMatricesGiveNoSky) {
    const std::vector<std::vector<std::string>> refused = {
        {},
        {"CTYPE1  = 'RA---SIN'", "CTYPE2  = 'DEC--SIN'", "CDELT1  = -0.001", "CDELT2  = 0.001"},
        {"CTYPE1  = 'GLON-TAN'", "CTYPE2  = 'GLAT-TAN'"},
        {"CTYPE1  = 'RA---TAN'", "CTYPE2  = 'DEC--TAN'", "CD1_1   = 0.001", "CD1_2   = 0.001",
         "CD2_1   = 0.001", "CD2_2   = 0.001"},
        {"CTYPE1  = 'RA---TAN-SIP'", "CTYPE2  = 'DEC--TAN-SIP'", "CDELT1  = 1"},
    };
    for (const auto& cards : refused)
        EXPECT_FALSE(FitsWcs::FromCards(Padded(cards))) << ::testing::PrintToString(cards);
}

TEST(FitsWcsTest, SexagesimalTextsCarryRoundingIntoTheNextUnit) {
    EXPECT_EQ(RightAscensionText(83.63), "05h 34m 31.20s");
    EXPECT_EQ(RightAscensionText(359.99999999), "00h 00m 00.00s");
    EXPECT_EQ(DeclinationText(22.01), "+22° 00′ 36.0″");
    EXPECT_EQ(DeclinationText(-0.999999999), "-01° 00′ 00.0″");
}

} // namespace
