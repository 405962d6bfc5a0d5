// The display stretch: the grey levels of each curve, the picture's row
// order, blank pixels, and the automatic range.
#include "platform/core/DisplayStretch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace {

// A frame of one row per value list, rows from the bottom.
FitsImage Frame(std::int32_t width, std::vector<float> values) {
    FitsImage image;
    image.width = width;
    image.height = static_cast<std::int32_t>(values.size()) / width;
    image.bitpix = -32;
    image.stored = std::move(values);
    return image;
}

TEST(DisplayStretchTest, CurvesMapBlackToZeroWhiteToFullAndTheMiddleByTheirShape) {
    // black 10, white 110: values 10, 60 (t = 0.5), 110, 200 (above white), 0 (below black).
    const FitsImage image = Frame(5, {10, 60, 110, 200, 0});
    const struct {
        StretchCurve curve;
        int middle;
    } cases[] = {
        {StretchCurve::Linear, 128},      // 255 * 0.5
        {StretchCurve::Logarithmic, 230}, // 255 * log10(501) / log10(1001)
        {StretchCurve::Asinh, 197},       // 255 * asinh(5) / asinh(10)
    };
    for (const auto& c : cases) {
        const Dib grey = ShownGrey(image, {c.curve, 10, 110});
        const std::uint8_t* row = grey.Row(0);
        EXPECT_EQ(row[0], 0);
        EXPECT_NEAR(row[1], c.middle, 1) << static_cast<int>(c.curve);
        EXPECT_EQ(row[2], 255);
        EXPECT_EQ(row[3], 255);
        EXPECT_EQ(row[4], 0);
    }
}

TEST(DisplayStretchTest, TheLastStoredRowIsShownOnTopAndBlanksAreBlack) {
    const FitsImage image = Frame(2, {0, NAN, 100, 100});
    const Dib grey = ShownGrey(image, {StretchCurve::Linear, 0, 100});
    EXPECT_EQ(grey.Row(0)[0], 255);
    EXPECT_EQ(grey.Row(1)[0], 0);
    EXPECT_EQ(grey.Row(1)[1], 0);
}

TEST(DisplayStretchTest, AutomaticRangeIsThePercentilesOfTheFiniteValues) {
    std::vector<float> ramp(1000);
    std::iota(ramp.begin(), ramp.end(), 0.0f);
    ramp[3] = NAN;
    const DisplayStretch automatic = AutoStretch(Frame(1000, ramp));
    EXPECT_EQ(automatic.curve, StretchCurve::Asinh);
    EXPECT_NEAR(automatic.black, 5, 1);
    EXPECT_NEAR(automatic.white, 998, 1);
    // A flat frame still gets a range to divide by.
    const DisplayStretch flat = AutoStretch(Frame(2, {7, 7}));
    EXPECT_EQ(flat.black, 7);
    EXPECT_EQ(flat.white, 8);
}

} // namespace
