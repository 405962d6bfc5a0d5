#include "zoom/ZoomSteps.h"

#include <gtest/gtest.h>

namespace {

TEST(ZoomReadout, PercentWithOneDecimalTiesToEven) {
    const char* const expected[] = {"800.0%", "400.0%", "200.0%", "100.0%", "50.0%",
                                    "25.0%",  "12.5%",  "6.2%",   "3.1%",   "1.6%"};
    for (int32_t e = 3; e >= -6; --e)
        EXPECT_EQ(ZoomReadout(e), expected[3 - e]) << e;
}

TEST(ZoomSteps, SizesComeFromTheBaseTruncatedSideBySide) {
    enum Direction { In, Out };
    const struct {
        PixelSize base;
        int32_t exponent;
        Direction direction;
        PixelSize size;
        int32_t newExponent;
        const char* readout;
    } cases[] = {
        {{768, 512}, 0, In, {1536, 1024}, 1, "200.0%"},
        {{768, 512}, 0, Out, {384, 256}, -1, "50.0%"},
        {{768, 512}, 2, In, {6144, 4096}, 3, "800.0%"},
        {{768, 512}, 1, Out, {768, 512}, 0, "100.0%"},
        {{5, 3}, 0, Out, {2, 1}, -1, "50.0%"},
        {{5, 3}, -1, In, {5, 3}, 0, "100.0%"},
    };
    for (const auto& c : cases) {
        const auto step =
            c.direction == In ? ZoomIn(c.base, c.exponent) : ZoomOut(c.base, c.exponent);
        ASSERT_TRUE(step) << c.base.width << "x" << c.base.height << " from " << c.exponent;
        EXPECT_EQ(step->size, c.size) << c.base.width << "x" << c.base.height;
        EXPECT_EQ(step->exponent, c.newExponent);
        EXPECT_EQ(step->readout, c.readout);
    }
}

TEST(ZoomSteps, LimitsRefuseWithoutOverflow) {
    // Up to 800 percent, and never past the widest widget.
    EXPECT_FALSE(ZoomIn({768, 512}, 3));
    EXPECT_FALSE(ZoomIn({768, 512}, INT32_MAX));
    EXPECT_FALSE(ZoomIn({3000000, 1}, 2));
    EXPECT_TRUE(ZoomIn({kMaxDisplayedSide / 8, 1}, 2));
    // Down until a side would fall below 1 pixel.
    EXPECT_FALSE(ZoomOut({5, 3}, -1));
    EXPECT_FALSE(ZoomOut({1, 1}, 0));
    EXPECT_TRUE(ZoomOut({2, 2}, 0));
    EXPECT_FALSE(ZoomOut({INT32_MAX, INT32_MAX}, INT32_MIN));
    // An empty base refuses both ways.
    for (const PixelSize base : {PixelSize{0, 10}, PixelSize{10, 0}, PixelSize{-1, 10}}) {
        EXPECT_FALSE(ZoomIn(base, 0));
        EXPECT_FALSE(ZoomOut(base, 0));
    }
}

TEST(ActivationExponent, RoundsLog2OfTheWidthRatioHalvesAwayFromZero) {
    const struct {
        int32_t displayed, base, exponent;
    } cases[] = {
        {3, 3, 0},           {1, 3, -2}, {3072, 768, 2}, {6144, 768, 3}, {384, 768, -1},
        {3, 2, 1},           {2, 3, -1}, {5, 4, 0},      {4, 5, 0},      {INT32_MAX, 1, 31},
        {1, INT32_MAX, -31}, {0, 3, 0},  {3, 0, 0},      {-4, 3, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ActivationExponent(c.displayed, c.base), c.exponent)
            << c.displayed << " / " << c.base;
    EXPECT_EQ(ZoomReadout(ActivationExponent(1, 3)), "25.0%");
}

} // namespace
