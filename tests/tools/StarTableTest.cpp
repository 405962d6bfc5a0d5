#include "SynthRun.h"

#include "support/TempFolder.h"

#include "support/ReferenceSynthesis.h"

#include "support/Subprocess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace {

using support::TempFolder;

struct Row {
    int64_t index = 0;
    std::string population;
    Star star;
    bool reaches = false;
};

std::vector<Row> ParseRows(const std::string& text, std::string& header) {
    std::istringstream lines(text);
    std::getline(lines, header);
    std::vector<Row> rows;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string field[7];
        for (std::string& f : field)
            std::getline(fields, f, ',');
        Row row;
        row.index = std::stoll(field[0]);
        row.population = field[1];
        row.star = {std::stoi(field[2]), std::stoi(field[3]), std::stoi(field[4]),
                    std::stoi(field[5])};
        EXPECT_TRUE(field[6] == "0" || field[6] == "1") << line;
        row.reaches = field[6] == "1";
        rows.push_back(row);
    }
    return rows;
}

// Whether the star's full square, walked literally into an empty grid, lights
// a pixel; the grid is left empty again.
bool LightsAPixelLiterally(const Star& star, IntensityGrid& empty, double s) {
    reference::StampLiterally(empty, star, s);
    bool lit = false;
    const int64_t r = std::max(star.radius, 0);
    for (int64_t x = std::max<int64_t>(star.x - r, 0);
         x <= std::min<int64_t>(star.x + r, empty.Columns() - 1); ++x)
        for (int64_t y = std::max<int64_t>(star.y - r, 0);
             y <= std::min<int64_t>(star.y + r, empty.Rows() - 1); ++y) {
            int32_t& value = empty.Column(static_cast<int32_t>(x))[y];
            lit |= value > 0;
            value = 0;
        }
    return lit;
}

TEST(StarTable, ListsThePicturesStarsInDrawOrderAndWhetherTheyReachIt) {
    const struct {
        const char* name;
        SimulationTexts texts;
        int32_t binning;
        int32_t index;
    } cases[] = {
        {"defaults", {}, 1, 1},
        {"second picture", {"200", "150", "9", "200", "2000", "2", "20000"}, 1, 2},
        // Many stars on the edges, column 0 and row 0 among them.
        {"dense and small", {"80", "60", "9", "200", "2000", "2", "300000"}, 2, 1},
        // One column, and that column receives no light.
        {"one column", {"1", "30", "9", "200", "2000", "2", "1000000"}, 1, 1},
        // Bright stars with a negative radius stamp nothing.
        {"negative pixel size", {"60", "40", "-9", "200", "2000", "2", "100000"}, 1, 1},
    };
    for (const auto& c : cases) {
        const TempFolder folder;
        std::vector<std::string> args = synthtest::ArgumentsFor(c.texts, c.binning, c.index);
        args.insert(args.end(), {"-o", folder / "p.bmp", "--stars", folder / "p.csv"});
        const support::CommandResult result = synthtest::RunSynth(args);
        ASSERT_EQ(result.status, 0) << c.name << "\n" << result.err;

        std::string header;
        const std::vector<Row> rows = ParseRows(support::FileText(folder.Path() / "p.csv"), header);
        EXPECT_EQ(header, "index,population,x,y,brightness,radius,reaches") << c.name;
        const StarField core = synthtest::CoreRun(c.texts, c.binning, c.index);
        const StarPlan& plan = core.plan;
        ASSERT_EQ(rows.size(), static_cast<size_t>(plan.faintStars + plan.brightStars)) << c.name;

        IntensityGrid grid, empty;
        ASSERT_TRUE(grid.Allocate(plan.size.width, plan.size.height));
        ASSERT_TRUE(empty.Allocate(plan.size.width, plan.size.height));
        int reaching = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            const Row& row = rows[i];
            EXPECT_EQ(row.index, static_cast<int64_t>(i + 1)) << c.name;
            EXPECT_EQ(row.population, i < static_cast<size_t>(plan.faintStars) ? "faint" : "bright")
                << c.name << " row " << row.index;
            EXPECT_EQ(row.reaches, LightsAPixelLiterally(row.star, empty, plan.pixelScale))
                << c.name << " row " << row.index;
            reaching += row.reaches;
            reference::StampLiterally(grid, row.star, plan.pixelScale);
        }
        // The listed stars, stamped, make the picture.
        EXPECT_TRUE(MakeGreyPicture(grid).pixels == core.picture.pixels) << c.name;
        if (plan.size.width == 1)
            EXPECT_EQ(reaching, 0) << c.name;
        else
            EXPECT_GT(reaching, 0) << c.name;
    }
}

} // namespace
