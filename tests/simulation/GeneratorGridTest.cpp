#include "simulation/kalvir/Generator.h"
#include "simulation/kalvir/GreyPicture.h"
#include "simulation/kalvir/IntensityGrid.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Generator, SeedOneGivesTheKnownFirstDraws) {
    Generator generator;
    generator.Seed(1);
    std::vector<int32_t> draws;
    for (int i = 0; i < 10; ++i)
        draws.push_back(generator.Draw());
    EXPECT_EQ(draws, (std::vector<int32_t>{130, 10982, 1090, 11656, 7117, 17595, 6415, 22948, 31126,
                                           9004}));
}

TEST(Generator, RestoredStateRepeatsTheDraws) {
    Generator generator;
    generator.Seed(1);
    const uint32_t saved = generator.State();
    const int32_t first = generator.Draw();
    (void)generator.Draw();
    generator.Restore(saved);
    EXPECT_EQ(generator.Draw(), first);
}

// Hands out `budget` columns, then reports memory exhausted.
int columnBudget = 0;
int32_t* LimitedColumn(int32_t rows) {
    return columnBudget-- > 0 ? IntensityGrid::ZeroedColumn(rows) : nullptr;
}

TEST(IntensityGrid, AllocatesZeroedColumns) {
    IntensityGrid grid;
    ASSERT_TRUE(grid.Allocate(3, 5));
    EXPECT_EQ(grid.Columns(), 3);
    EXPECT_EQ(grid.Rows(), 5);
    for (int32_t x = 0; x < 3; ++x)
        for (int32_t y = 0; y < 5; ++y)
            EXPECT_EQ(grid.At(x, y), 0);
}

// The columns made before the failure must be released (LeakSanitizer would
// report them) and the grid left empty.
TEST(IntensityGrid, FailedColumnReportsAndReleasesEverything) {
    IntensityGrid grid;
    columnBudget = 2;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(grid.Allocate(4, 7, &LimitedColumn));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Alloc Error  !!\n");
    EXPECT_EQ(grid.Columns(), 0);
    EXPECT_EQ(grid.Rows(), 0);
}

TEST(IntensityGrid, ClampRaisesLowThenCapsHigh) {
    const std::vector<int32_t> before = {INT32_MIN, -1, 0, 1, 224, 225, 226, INT32_MAX};
    const std::vector<int32_t> after = {0, 0, 0, 1, 224, 225, 225, 225};
    IntensityGrid grid;
    ASSERT_TRUE(grid.Allocate(1, static_cast<int32_t>(before.size())));
    std::copy(before.begin(), before.end(), grid.Column(0));
    grid.Clamp(0, 225);
    EXPECT_EQ(std::vector<int32_t>(grid.Column(0), grid.Column(0) + after.size()), after);
}

// A 3 x 2 grid read back by rows: a swapped index shows up at once.
TEST(GreyPicture, LiftsClampedColumnsIntoRows) {
    IntensityGrid grid;
    ASSERT_TRUE(grid.Allocate(3, 2));
    const int32_t values[3][2] = {{-7, 1}, {2, 300}, {225, 0}};
    for (int32_t x = 0; x < 3; ++x)
        for (int32_t y = 0; y < 2; ++y)
            grid.Column(x)[y] = values[x][y];
    const GreyPicture picture = MakeGreyPicture(grid);
    ASSERT_EQ(picture.width, 3);
    ASSERT_EQ(picture.height, 2);
    EXPECT_EQ(picture.pixels, (std::vector<uint8_t>{30, 32, 255, 31, 255, 30}));

    std::vector<uint8_t> bgr(9);
    GreyRowToBgr(picture.Row(1), picture.width, bgr.data());
    EXPECT_EQ(bgr, (std::vector<uint8_t>{31, 31, 31, 255, 255, 255, 30, 30, 30}));
}

// Rows of every width around the eight-pixel steps: each level three times,
// in order, and not a byte past the row.
TEST(GreyPicture, RowsOfAnyWidthBecomeGreyTriples) {
    std::vector<uint8_t> grey(19);
    for (size_t x = 0; x < grey.size(); ++x)
        grey[x] = static_cast<uint8_t>(30 + 11 * x);
    for (int32_t width = 0; width <= 19; ++width) {
        std::vector<uint8_t> bgr(3 * 19 + 1, 7);
        GreyRowToBgr(grey.data(), width, bgr.data());
        for (int32_t i = 0; i < 3 * 19 + 1; ++i) {
            const uint8_t expected = i < 3 * width ? grey[static_cast<size_t>(i / 3)] : 7;
            ASSERT_EQ(bgr[static_cast<size_t>(i)], expected) << "width " << width << ", byte " << i;
        }
    }
}

} // namespace
