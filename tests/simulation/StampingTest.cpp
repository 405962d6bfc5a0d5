#include "support/ReferenceSynthesis.h"

#include "simulation/kalvir/GreyPicture.h"
#include "simulation/kalvir/StarFieldJob.h"
#include "simulation/kalvir/StarStamper.h"
#include "simulation/kalvir/Synthesis.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

IntensityGrid ZeroGrid(ImageSize size) {
    IntensityGrid grid;
    EXPECT_TRUE(grid.Allocate(size.width, size.height));
    return grid;
}

// The first place where the pipeline's raw grid (rows from the top, lifted
// by 30 and held below INT32_MAX) differs from the literal grid, or "".
std::string FirstDifference(const std::vector<int32_t>& raw, const IntensityGrid& literal) {
    const auto width = static_cast<size_t>(literal.Columns());
    if (raw.size() != width * static_cast<size_t>(literal.Rows()))
        return "sizes differ";
    for (int32_t x = 0; x < literal.Columns(); ++x) {
        for (int32_t y = 0; y < literal.Rows(); ++y) {
            const int32_t value = raw[static_cast<size_t>(y) * width + static_cast<size_t>(x)];
            const int32_t expected = std::min(literal.At(x, y), INT32_MAX - 30) + 30;
            if (value != expected)
                return "[" + std::to_string(x) + "][" + std::to_string(y) +
                       "]: " + std::to_string(value) + " vs " + std::to_string(expected);
        }
    }
    return "";
}

// The index of the first value where the grids differ, as text, or "".
std::string FirstDifference(const IntensityGrid& a, const IntensityGrid& b) {
    for (int32_t x = 0; x < a.Columns(); ++x)
        for (int32_t y = 0; y < a.Rows(); ++y)
            if (a.At(x, y) != b.At(x, y))
                return "[" + std::to_string(x) + "][" + std::to_string(y) +
                       "]: " + std::to_string(a.At(x, y)) + " vs " + std::to_string(b.At(x, y));
    return "";
}

// The first pixel where the pictures differ, as text, or "".
std::string FirstDifference(const GreyPicture& a, const GreyPicture& b) {
    if (a.width != b.width || a.height != b.height)
        return "sizes differ";
    for (int32_t y = 0; y < a.height; ++y)
        for (int32_t x = 0; x < a.width; ++x)
            if (a.At(x, y) != b.At(x, y))
                return "(" + std::to_string(x) + ", " + std::to_string(y) +
                       "): " + std::to_string(a.At(x, y)) + " vs " + std::to_string(b.At(x, y));
    return "";
}

bool HasLitStarOnEveryEdge(const StarPlan& plan, Generator generator) {
    StarDrawer drawer(plan.size, plan.pixelScale);
    bool left = false, right = false, top = false, bottom = false;
    for (int32_t i = 0; i < plan.faintStars + plan.brightStars; ++i) {
        const Star star =
            drawer.Draw(generator, i < plan.faintStars ? StarKind::Faint : StarKind::Bright);
        if (star.brightness == 0)
            continue;
        left |= star.x == 0;
        right |= star.x == plan.size.width - 1;
        top |= star.y == 0;
        bottom |= star.y == plan.size.height - 1;
    }
    return left && right && top && bottom;
}

void ExpectPictureInRange(const GreyPicture& picture, const std::string& name) {
    for (int32_t y = 0; y < picture.height; ++y) {
        for (int32_t x = 0; x < picture.width; ++x) {
            const uint8_t level = picture.At(x, y);
            if (x == 0 || y == 0) {
                ASSERT_EQ(level, 30) << name << " at " << x << ", " << y;
            }
            ASSERT_GE(level, 30) << name;
        }
    }
}

TEST(Stamping, MatchesTheLiteralLoopsForEverySetting) {
    const struct {
        const char* name;
        SimulationTexts texts;
        int32_t binning;
        int pictures;
        bool edges; // the stars must reach every edge
    } cases[] = {
        {"defaults", {}, 1, 1, false},
        {"binning 2", {}, 2, 1, false},
        {"binning 3", {}, 3, 1, false},
        {"binning 4, three pictures in a row", {}, 4, 3, false},
        {"odd sizes", {"333", "97", "9", "200", "2000", "2", "1000"}, 1, 1, false},
        {"odd binned sizes", {"767", "511", "7.5", "150", "1500", "3", "1000"}, 3, 1, false},
        {"no stars", {"100", "100", "9", "200", "2000", "2", "0"}, 1, 1, false},
        {"19 faint, no bright", {"100", "100", "9", "200", "2000", "2", "1900"}, 1, 1, false},
        {"20 faint, 1 bright", {"100", "100", "9", "200", "2000", "2", "2000"}, 1, 1, false},
        {"crowded, on every edge", {"40", "30", "9", "200", "2000", "2", "250000"}, 1, 1, true},
        {"long focal length, bad seeing",
         {"120", "90", "9", "200", "8000", "5", "1700"},
         1,
         1,
         false},
        // Stars whose lit disc reaches past the light tables.
        {"tiny pixel scale", {"300", "100", "0.5", "200", "2000", "2", "1400"}, 1, 1, false},
        {"negative pixel size", {"200", "150", "-9", "200", "2000", "2", "5000"}, 1, 1, false},
    };
    // Each picture three ways: the literal loops, the pipeline with the raw
    // grid (32-bit accumulators, then the clamp), and the pipeline alone
    // (8-bit accumulators saturating at 255).
    for (const auto& c : cases) {
        Generator raw = SeededGenerator(1);
        Generator levels = SeededGenerator(1);
        Generator literal = SeededGenerator(1);
        for (int picture = 0; picture < c.pictures; ++picture) {
            const std::string name = std::string(c.name) + ", picture " + std::to_string(picture);
            const ImageSize size = ImageSizeFromTexts(c.texts, c.binning);
            const StarPlan plan = PlanStars(size, c.texts, c.binning);
            if (c.edges) {
                EXPECT_TRUE(HasLitStarOnEveryEdge(plan, raw)) << name;
            }
            IntensityGrid expected = ZeroGrid(size);
            reference::DrawAndStampLiterally(expected, plan, literal);
            SynthesisProgress progress;
            const Synthesis synthesis(c.texts, c.binning);
            const auto withGrid = synthesis.Run(
                raw, [&](StarFieldJob& job) { return job.Run(progress); }, {.keepRawGrid = true});
            const auto alone = synthesis.Run(levels, &RunStarsHere);
            ASSERT_TRUE(withGrid && alone) << name;
            EXPECT_EQ(progress.Fraction(), 1.0) << name;
            ASSERT_EQ(FirstDifference(withGrid->rawGrid, expected), "") << name;
            const GreyPicture expectedPicture = MakeGreyPicture(expected);
            ASSERT_EQ(FirstDifference(withGrid->picture, expectedPicture), "") << name;
            ASSERT_EQ(FirstDifference(alone->picture, expectedPicture), "") << name;
            EXPECT_TRUE(alone->rawGrid.empty()) << name;
            EXPECT_EQ(raw.State(), literal.State()) << name;
            EXPECT_EQ(levels.State(), literal.State()) << name;
            ExpectPictureInRange(alone->picture, name);
        }
    }
}

// Light of every size, across the eight-pixel steps and the rest of a row:
// the 8-bit picture holds at 255 where the sum passes 225, as the clamped
// 32-bit sum does, and never wraps round, whether added as light or as
// levels.
TEST(Stamping, PictureSaturatesAsTheClampedSum) {
    constexpr int32_t kWidth = 10;
    const int32_t light[][kWidth] = {{0, 200, 225, 45959, 50, 255, 0, 1, 224, 256},
                                     {0, 24, 0, 45959, 50, 0, 7, 1, 0, 0},
                                     {0, 0, 0, 45959, 0, 0, 0, 222, 1, 0}};
    GreyAccumulator levels(kWidth, 1);
    GreyAccumulator capped(kWidth, 1); // the light as levels, capped at 255
    IntensityGrid grid = ZeroGrid({kWidth, 1});
    for (const auto& row : light) {
        levels.Add(0, 0, row, kWidth);
        uint8_t bytes[kWidth];
        for (int32_t x = 0; x < kWidth; ++x) {
            grid.Add(x, 0, &row[x], 1);
            bytes[x] = static_cast<uint8_t>(std::min(row[x], 255));
        }
        capped.AddLevels(0, 0, bytes, kWidth);
    }
    const GreyPicture picture = levels.Take();
    EXPECT_EQ(FirstDifference(picture, MakeGreyPicture(grid)), "");
    EXPECT_EQ(FirstDifference(capped.Take(), picture), "");
    EXPECT_EQ(picture.pixels,
              (std::vector<uint8_t>{30, 254, 255, 255, 130, 255, 37, 254, 255, 255}));
}

// Light landing on values near the top saturates instead of wrapping round.
TEST(Stamping, SaturatesAtTheLargestValue) {
    const SimulationTexts texts{"64", "48", "9", "200", "2000", "2", "200000"};
    const StarPlan plan = PlanStars(ImageSizeFromTexts(texts, 1), texts, 1);
    IntensityGrid grid = ZeroGrid(plan.size);
    IntensityGrid expected = ZeroGrid(plan.size);
    for (int32_t x = 0; x < plan.size.width; ++x) {
        std::fill_n(grid.Column(x), plan.size.height, INT32_MAX - 500);
        std::fill_n(expected.Column(x), plan.size.height, INT32_MAX - 500);
    }
    Generator fast;
    Generator literal;
    fast.Seed(1);
    literal.Seed(1);
    reference::DrawAndStampLiterally(expected, plan, literal);
    SynthesisProgress progress;
    ASSERT_TRUE(StarFieldJob(grid, plan, fast).Run(progress));
    EXPECT_EQ(FirstDifference(grid, expected), "");
    EXPECT_EQ(grid.At(32, 24), INT32_MAX);
}

// The worked example's star 3 alone: centre 563, each neighbour 555; in the
// picture its centre shows 255.
TEST(Stamping, ReferenceStarLightAndPicture) {
    const SimulationTexts texts;
    const StarPlan plan = PlanStars(ImageSizeFromTexts(texts, 1), texts, 1);
    IntensityGrid one = ZeroGrid(plan.size);
    SynthesisProgress progress;
    StarStamper stamper(one, plan.pixelScale);
    ASSERT_TRUE(stamper.Stamp({Star{150, 358, 563, 21}}, progress));
    EXPECT_EQ(one.At(150, 358), 563);
    for (const auto& [x, y] : {std::pair{149, 358}, {151, 358}, {150, 357}, {150, 359}})
        EXPECT_EQ(one.At(x, y), 555) << x << ", " << y;

    Generator generator = SeededGenerator(1);
    EXPECT_EQ(SynthesiseHere(texts, 1, generator).picture.At(150, 358), 255);
}

// A long synthesis answers a cancel request after little more work and leaves
// the generator as it found it, so the next picture is the one it would have
// been. The work is counted, not timed: a busy machine must not fail it.
TEST(Stamping, CancelMidwayAnswersQuicklyAndTakesNoDraws) {
    const SimulationTexts texts{"4000", "4000", "3", "200", "20000", "6", "1000"};
    const StarPlan plan = PlanStars(ImageSizeFromTexts(texts, 1), texts, 1);
    IntensityGrid grid = ZeroGrid(plan.size);
    Generator generator;
    generator.Seed(1);
    const uint32_t before = generator.State();
    SynthesisProgress progress;
    StarFieldJob job(grid, plan, generator);
    ASSERT_GT(job.EstimatedWork(), int64_t{1} << 32);

    bool finished = true;
    std::thread worker([&] { finished = job.Run(progress); });
    while (progress.Fraction() < 0.001)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double atCancel = progress.Fraction();
    progress.RequestCancel();
    worker.join();
    EXPECT_FALSE(finished);
    EXPECT_EQ(generator.State(), before);
    EXPECT_LT(progress.Fraction() - atCancel, 0.005);
}

} // namespace
