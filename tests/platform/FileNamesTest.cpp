#include "platform/core/FileNames.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <unistd.h>

namespace {

TEST(FileNames, TheLastElementAloneHasTheExtension) {
    constexpr auto none = std::nullopt;
    const struct {
        const char* path;
        const char* extension;
        const char* name;
        const char* asBmp;
        std::optional<PictureFormat> format;
    } cases[] = {
        {"/home/u/stars.bmp", "bmp", "stars.bmp", "/home/u/stars.bmp", PictureFormat::Bmp},
        {"/home/u/stars.JPG", "JPG", "stars.JPG", "/home/u/stars.bmp", PictureFormat::Jpeg},
        {"/p/a.jpeg.bmp", "bmp", "a.jpeg.bmp", "/p/a.jpeg.bmp", PictureFormat::Bmp},
        {"a.bmp.JpEg", "JpEg", "a.bmp.JpEg", "a.bmp.bmp", PictureFormat::Jpeg},
        {"/p/m31.Fits", "Fits", "m31.Fits", "/p/m31.bmp", PictureFormat::Fits},
        {"/p/my.pics/stars", "", "stars", "/p/my.pics/stars.bmp", none},
        {"/p/stars.", "", "stars.", "/p/stars.bmp", none},
        {"/p/stars.bmpx", "bmpx", "stars.bmpx", "/p/stars.bmp", none},
        {"stars.tar.gz", "gz", "stars.tar.gz", "stars.tar.bmp", none},
        {"", "", "", ".bmp", none},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExtensionOf(c.path), c.extension) << c.path;
        EXPECT_EQ(FileNameOf(c.path), c.name) << c.path;
        EXPECT_EQ(WithExtension(c.path, ".bmp"), c.asBmp) << c.path;
        EXPECT_EQ(PictureFormatOf(c.path), c.format) << c.path;
    }
}

class Rename : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("kalvir-rename-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::string Path(const char* name) const { return (folder / name).string(); }
    void Write(const char* name, const char* text) const { std::ofstream(Path(name)) << text; }
    std::string Read(const char* name) const {
        std::ifstream in(Path(name));
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::filesystem::path folder;
};

TEST_F(Rename, MovesAFileToAFreeName) {
    Write("a.jpg", "old");
    EXPECT_TRUE(RenameWithoutReplacing(Path("a.jpg"), Path("a.bmp")));
    EXPECT_EQ(Read("a.bmp"), "old");
    EXPECT_FALSE(std::filesystem::exists(Path("a.jpg")));
}

TEST_F(Rename, NeverReplacesAnExistingFileAndMissingSourcesChangeNothing) {
    Write("a.jpg", "source");
    Write("a.bmp", "target");
    EXPECT_FALSE(RenameWithoutReplacing(Path("a.jpg"), Path("a.bmp")));
    EXPECT_EQ(Read("a.jpg"), "source");
    EXPECT_EQ(Read("a.bmp"), "target");
    EXPECT_FALSE(RenameWithoutReplacing(Path("none.jpg"), Path("none.bmp")));
    EXPECT_FALSE(std::filesystem::exists(Path("none.bmp")));
}

} // namespace
