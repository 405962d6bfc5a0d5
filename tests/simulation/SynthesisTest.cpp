#include "simulation/kalvir/Synthesis.h"
#include "simulation/kalvir/StarDrawer.h"
#include "simulation/kalvir/StarFieldJob.h"
#include "simulation/kalvir/StarPlan.h"

#include "platform/core/Exceptions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// The star command's steps from the texts to the stamped grid, as the
// program runs them; returns the message the user would see, or "".
std::string RunSteps(const SimulationTexts& texts, int32_t binning, Generator& generator) {
    try {
        const Synthesis synthesis(texts, binning);
        if (const auto refusal = synthesis.Refusal())
            return *refusal;
        return synthesis.Run(generator, &RunStarsHere) ? "" : "(cancelled)";
    } catch (const Exception& e) {
        return e.Message();
    }
}

uint32_t StateAfterDraws(int draws) {
    Generator generator;
    generator.Seed(1);
    for (int i = 0; i < draws; ++i)
        (void)generator.Draw();
    return generator.State();
}

TEST(ImageSize, BinsTheResolutionAndRefusesSidesOutOfRange) {
    const std::string tooLarge = "一辺が4000ピクセルを超えて入力することはできません";
    const std::string tooSmall = "画像の幅と高さは 1 ピクセル以上にしてください";
    const struct {
        const char* x;
        const char* y;
        int32_t binning;
        int32_t width;
        int32_t height;
        std::string refusal;
    } cases[] = {
        {"4000", "512", 1, 4000, 512, ""},  {"4001", "512", 1, 4001, 512, tooLarge},
        {"768", "4000", 1, 768, 4000, ""},  {"768", "4001", 1, 768, 4001, tooLarge},
        {"8001", "512", 2, 4000, 256, ""},  {"769", "513", 2, 384, 256, ""},
        {"1", "512", 2, 0, 256, tooSmall},  {"-768", "512", 1, -768, 512, tooSmall},
        {"768", "0", 1, 768, 0, tooSmall},  {"-9000", "9000", 1, -9000, 9000, tooLarge},
        {"-768", "-512", -2, 384, 256, ""},
    };
    for (const auto& c : cases) {
        SimulationTexts texts;
        texts.x = c.x;
        texts.y = c.y;
        const ImageSize size = ImageSizeFromTexts(texts, c.binning);
        EXPECT_EQ(size.width, c.width) << c.x << " / " << c.binning;
        EXPECT_EQ(size.height, c.height) << c.y << " / " << c.binning;
        EXPECT_EQ(SizeRefusal(size, kMaxStarFieldSide).value_or(""), c.refusal)
            << c.x << " x " << c.y;
    }
}

TEST(ImageSize, RefusesAboveTheLimitItIsGiven) {
    EXPECT_EQ(SizeRefusal({9000, 512}, 9000), std::nullopt);
    EXPECT_EQ(SizeRefusal({512, 9001}, 9000).value_or(""),
              "一辺が9000ピクセルを超えて入力することはできません");
}

TEST(StarPlan, DefaultsGiveTheReferenceFigures) {
    const SimulationTexts texts;
    const StarPlan plan = PlanStars(ImageSizeFromTexts(texts, 1), texts, 1);
    EXPECT_EQ(plan.faintStars, 393);
    EXPECT_EQ(plan.brightStars, 19);
    EXPECT_EQ(plan.focalRatio, 10.0);
    EXPECT_NEAR(plan.seeingAngle, 9.691358e-6, 5e-13);
    EXPECT_NEAR(plan.blurDiameter, 26.0927, 5e-5);
    EXPECT_NEAR(plan.pixelScale, 0.344924, 5e-7);

    const StarPlan binned = PlanStars(ImageSizeFromTexts(texts, 2), texts, 2);
    EXPECT_EQ(binned.size.width, 384);
    EXPECT_EQ(binned.size.height, 256);
    EXPECT_EQ(binned.faintStars, 98);
    EXPECT_EQ(binned.brightStars, 4);
    EXPECT_EQ(binned.binnedPixelSize, 18.0);
    EXPECT_NEAR(binned.pixelScale, 0.689848, 5e-7);
}

// M * W * H / 10^6 exactly, even where the product is a multiple of 10^6.
TEST(StarPlan, StarCountIsTheIntegerQuotient) {
    SimulationTexts texts;
    const struct {
        const char* density;
        int32_t width, height, faint, bright;
    } cases[] = {{"1000", 1000, 1000, 1000, 50}, {"3", 1000, 1000, 3, 0},
                 {"1900", 100, 100, 19, 0},      {"2000", 100, 100, 20, 1},
                 {"999999", 1, 1, 0, 0},         {"-1000", 100, 100, -10, 0}};
    for (const auto& c : cases) {
        texts.density = c.density;
        const StarPlan plan = PlanStars({c.width, c.height}, texts, 1);
        EXPECT_EQ(plan.faintStars, c.faint) << c.density;
        EXPECT_EQ(plan.brightStars, c.bright) << c.density;
    }
}

TEST(StarDrawer, FirstStarsOfARunAreTheReferenceStars) {
    const SimulationTexts texts;
    const StarPlan plan = PlanStars(ImageSizeFromTexts(texts, 1), texts, 1);
    Generator generator;
    generator.Seed(1);
    StarDrawer drawer(plan.size, plan.pixelScale);
    const Star first = drawer.Draw(generator, StarKind::Faint);
    const Star second = drawer.Draw(generator, StarKind::Faint);
    const Star third = drawer.Draw(generator, StarKind::Faint);
    EXPECT_EQ((std::vector{first.x, first.y, first.brightness, first.radius}),
              (std::vector{3, 171, 0, 5}));
    EXPECT_EQ((std::vector{second.x, second.y, second.brightness}), (std::vector{273, 111, 0}));
    EXPECT_EQ((std::vector{third.x, third.y, third.brightness, third.radius}),
              (std::vector{150, 358, 563, 21}));
}

// The first bad text in the order X, Y, M, D, F, P, S is reported; arithmetic
// faults end the command at their step. Only a fault in a star's own
// arithmetic comes after draws: those of the stars up to that one.
TEST(Synthesis, FailuresReportTheFirstFaultAndTakeNoFurtherDraws) {
    const std::string notInteger = "' は整数ではありません";
    const std::string notReal = "' は浮動小数点数ではありません";
    const std::string zeroDivide = "0 による浮動小数点数除算";
    const std::string invalid = "不正な浮動小数点数演算命令";
    const std::string overflow = "浮動小数点数のオーバーフロー";
    const struct {
        SimulationTexts texts;
        int32_t binning;
        std::string message;
        int draws;
    } cases[] = {
        {{"7a", "y", "p", "d", "f", "s", "m"}, 1, "'7a" + notInteger, 0},
        {{"768", "5.5", "p", "d", "f", "s", "m"}, 1, "'5.5" + notInteger, 0},
        {{"768", "512", "p", "d", "f", "s", "1e3"}, 1, "'1e3" + notInteger, 0},
        {{"768", "512", "p", "2OO", "f", "s", "1000"}, 1, "'2OO" + notReal, 0},
        {{"768", "512", "p", "200", "", "s", "1000"}, 1, "'" + notReal, 0},
        {{"768", "512", "9,0", "200", "2000", "s", "1000"}, 1, "'9,0" + notReal, 0},
        {{"768", "512", "9", "200", "2000", "two", "1000"}, 1, "'two" + notReal, 0},
        {{"768", "y", "9", "200", "2000", "2", "1000"}, 0, zeroDivide, 0},
        {{"0", "512", "9", "200", "2000", "2", "1000"}, 0, invalid, 0},
        {{"768", "512", "9", "0", "2000", "2", "1000"}, 1, zeroDivide, 0},
        {{"768", "512", "9", "0", "0", "2", "1000"}, 1, invalid, 0},
        {{"768", "512", "9", "200", "0", "2", "1000"}, 1, zeroDivide, 0},
        {{"4000", "4000", "9", "200", "2000", "2", "2000000000"}, 1, invalid, 0},
        {{"768", "512", "9", "200", "2000", "1e400", "1000"}, 1, overflow, 0},
        // The first star has E = 0: 0 / s is 0 / 0.
        {{"768", "512", "0", "200", "2000", "2", "1000"}, 1, invalid, 3},
        // The profile over the first star's square exceeds a double.
        {{"768", "512", "1e200", "200", "2000", "2", "1000"}, 1, overflow, 3},
        // Stars 1 and 2 are dark (R = 5); star 3's R does not fit 32 bits.
        {{"768", "512", "1e-300", "200", "2000", "2", "1000"}, 1, invalid, 9},
    };
    for (const auto& c : cases) {
        Generator generator;
        generator.Seed(1);
        EXPECT_EQ(RunSteps(c.texts, c.binning, generator), c.message) << c.message;
        EXPECT_EQ(generator.State(), StateAfterDraws(c.draws)) << c.message;
    }
}

TEST(Synthesis, CancelledBeforeStartTakesNoDraws) {
    const SimulationTexts texts;
    const StarPlan plan = PlanStars(ImageSizeFromTexts(texts, 1), texts, 1);
    IntensityGrid grid;
    ASSERT_TRUE(grid.Allocate(plan.size.width, plan.size.height));
    Generator generator;
    generator.Seed(1);
    SynthesisProgress progress;
    progress.RequestCancel();
    StarFieldJob job(grid, plan, generator);
    EXPECT_FALSE(job.Run(progress));
    EXPECT_EQ(generator.State(), StateAfterDraws(0));
}

} // namespace
