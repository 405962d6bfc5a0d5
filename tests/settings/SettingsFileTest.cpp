#include "settings/SettingsFile.h"
#include "platform/core/Exceptions.h"
#include "support/MessageOf.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <fstream>
#include <locale>
#include <sstream>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using Values = std::array<double, kSettingsKeyCount>;

const std::string kDefaultFile =
    "X 768\r\nY 512\r\nP 9\r\nD 200\r\nF 2000\r\nS 2\r\nM 1000\r\nB 1\r\n";
const Values kDefaultValues = {768, 512, 9, 200, 2000, 2, 1000, 1};
const SimulationTexts kDefaultFields = {"768", "512", "9", "200", "2000", "2", "1000"};

// A fresh folder for one test, removed with everything in it afterwards.
class SettingsFolder : public ::testing::Test {
protected:
    fs::path File() const { return folder_.Path() / kSettingsFileName; }

    static void Put(const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string Get(const fs::path& path) {
        std::ostringstream bytes;
        bytes << std::ifstream(path, std::ios::binary).rdbuf();
        return bytes.str();
    }

    support::TempFolder folder_;
};

TEST(ParseSettingsFile, ReadsValuesByPositionUpToTheFirstFailure) {
    const std::string afterX = kDefaultFile.substr(kDefaultFile.find('Y'));
    const struct {
        const char* name;
        std::string bytes;
        Values values;
        int32_t binning;
    } cases[] = {
        {"default file", kDefaultFile, kDefaultValues, 1},
        {"LF only", "X 768\nY 512\nP 9\nD 200\nF 2000\nS 2\nM 1000\nB 1\n", kDefaultValues, 1},
        {"one line, tabs", "X 768 Y 512 P\t9 D 200 F 2000 S 2 M 1000 B 1", kDefaultValues, 1},
        {"keys in another order",
         "Y 512\r\nX 768\r\nP 9\r\nD 200\r\nF 2000\r\nS 2\r\nM 1000\r\nB 1",
         {512, 768, 9, 200, 2000, 2, 1000, 1},
         1},
        {"only X", "X 768\r\n", {768}, 0},
        {"empty", "", {}, 0},
        {"non-number at Y", "X 768\r\nY abc\r\nP 9\r\nD 200\r\nB 1\r\n", {768}, 0},
        {"more than eight", kDefaultFile + "X 5\r\nY 6\r\n", kDefaultValues, 1},
        {"B 2.7", "X 1 Y 2 P 3 D 4 F 5 S 6 M 7 B 2.7", {1, 2, 3, 4, 5, 6, 7, 2.7}, 2},
        {"B -2.7 truncates toward zero",
         "X 1 Y 2 P 3 D 4 F 5 S 6 M 7 B -2.7",
         {1, 2, 3, 4, 5, 6, 7, -2.7},
         -2},
        {"B at the 32-bit limit",
         "X 1 Y 2 P 3 D 4 F 5 S 6 M 7 B 2147483647.9",
         {1, 2, 3, 4, 5, 6, 7, 2147483647.9},
         INT32_MAX},
        {"B beyond 32 bits", "X 1 Y 2 P 3 D 4 F 5 S 6 M 7 B 2147483648", {1, 2, 3, 4, 5, 6, 7}, 0},
        {"P 9.1234567",
         "X 768 Y 512 P 9.1234567 D 200 F 2000 S 2 M 1000 B 1",
         {768, 512, 9.1234567, 200, 2000, 2, 1000, 1},
         1},
        {"1 MB key word", std::string(1 << 20, 'K') + " 768\r\n" + afterX, kDefaultValues, 1},
        {"Ctrl-Z ends the text",
         "X 768\r\nY 5\x1a"
         "12\r\nP 9\r\nB 1\r\n",
         {768, 5},
         0},
        {"CR inside a number is dropped", "X 7\r68 Y 512", {768, 512}, 0},
        {"number forms",
         "X +768 Y -3.5 P .5 D 5. F 2e3 S 1E-2 M 1e+3 B 1",
         {768, -3.5, 0.5, 5, 2000, 0.01, 1000, 1},
         1},
        {"a number stops before a letter", "X 1.5x Y 2 P 3", {1.5}, 0},
        {"exponent without digits", "X 1e Y 2", {}, 0},
        {"beyond the double range", "X 1e400 Y 2", {}, 0},
        {"overlong number", "X 1" + std::string(2000, '0') + " Y 2", {}, 0},
    };
    for (const auto& c : cases) {
        const SettingsFileValues read = ParseSettingsFile(c.bytes);
        EXPECT_EQ(read.storedSettings, c.values) << c.name;
        EXPECT_EQ(read.binningFactor, c.binning) << c.name;
    }
}

using ReadSettingsFileAtTest = SettingsFolder;

TEST_F(ReadSettingsFileAtTest, MissingFileOrFolderGivesDefaultsOtherKindsReadEmpty) {
    EXPECT_EQ(ReadSettingsFileAt(File()).binningFactor, 1);
    fs::create_directory(File());
    EXPECT_EQ(ReadSettingsFileAt(File()).binningFactor, 1);
    fs::remove(File());
    // A FIFO would block an ordinary open until someone writes to it.
    ASSERT_EQ(::mkfifo(File().c_str(), 0600), 0);
    const SettingsFileValues fifo = ReadSettingsFileAt(File());
    EXPECT_EQ(fifo.storedSettings, Values{});
    EXPECT_EQ(fifo.binningFactor, 0);
}

TEST_F(ReadSettingsFileAtTest, ReadsAFileLargerThanOneChunk) {
    Put(File(), std::string(10000, ' ') + kDefaultFile);
    const SettingsFileValues read = ReadSettingsFileAt(File());
    EXPECT_EQ(read.storedSettings, kDefaultValues);
    EXPECT_EQ(read.binningFactor, 1);
}

TEST(FormatSettingsFile, WritesValuesLikePrintfGeneralSixDigits) {
    const struct {
        const char* field;
        const char* written;
    } cases[] = {{"768", "768"},          {"2000.0", "2000"},     {"6.8", "6.8"},
                 {"-3.5", "-3.5"},        {"0.0001", "0.0001"},   {"0.000012", "1.2e-05"},
                 {"100000", "100000"},    {"123456.7", "123457"}, {"1234567", "1.23457e+06"},
                 {"999999.7", "1e+06"},   {"1e3", "1000"},        {" 6.8 ", "6.8"},
                 {"9.1234567", "9.12346"}};
    for (const auto& c : cases) {
        SimulationTexts fields = kDefaultFields;
        fields[KeyX] = c.field;
        const std::string text = FormatSettingsFile(fields, 1);
        EXPECT_EQ(text.substr(0, text.find('\n') + 1), "X " + std::string(c.written) + "\r\n")
            << c.field;
    }
}

TEST(FormatSettingsFile, DefaultFieldsGiveTheFiftyTwoByteFile) {
    EXPECT_EQ(FormatSettingsFile(kDefaultFields, 1), kDefaultFile);
    EXPECT_EQ(kDefaultFile.size(), 52u);
}

TEST(FormatSettingsFile, ReadsBackWhatItWrites) {
    const SimulationTexts fields = {"1024", "1024", "6.8", "100", "500", "3", "200"};
    const SettingsFileValues read = ParseSettingsFile(FormatSettingsFile(fields, -1));
    EXPECT_EQ(read.storedSettings, (Values{1024, 1024, 6.8, 100, 500, 3, 200, -1}));
    EXPECT_EQ(read.binningFactor, -1);
}

TEST(FormatSettingsFile, UsesAPointWhateverTheLocale) {
    struct CommaPoint : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    const std::locale previous = std::locale::global(std::locale(std::locale(), new CommaPoint));
    const std::string previousC = std::setlocale(LC_ALL, nullptr);
    bool commaC = false;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
        commaC = commaC || std::setlocale(LC_ALL, name) != nullptr;

    SimulationTexts fields = kDefaultFields;
    fields[KeyP] = "6.8";
    fields[KeyS] = "0.000012";
    const std::string text = FormatSettingsFile(fields, 1);
    const SettingsFileValues read = ParseSettingsFile("X 1 Y 2 P 6.8 D 2 F 2 S 1.5e-3");

    std::setlocale(LC_ALL, previousC.c_str());
    std::locale::global(previous);
    EXPECT_NE(text.find("P 6.8\r\n"), std::string::npos);
    EXPECT_NE(text.find("S 1.2e-05\r\n"), std::string::npos);
    EXPECT_EQ(read.storedSettings[KeyP], 6.8);
    EXPECT_EQ(read.storedSettings[KeyS], 1.5e-3);
    if (!commaC)
        GTEST_SKIP() << "no comma locale installed; only the C++ global locale was changed";
}

using WriteSettingsFileAtTest = SettingsFolder;

TEST_F(WriteSettingsFileAtTest, ReplacesTheFileAndLeavesNothingElse) {
    Put(File(), "old contents, longer than the new file will be ........................");
    WriteSettingsFileAt(File(), kDefaultFields, 1);
    EXPECT_EQ(Get(File()), kDefaultFile);
    EXPECT_EQ(folder_.Names(), std::vector<std::string>{kSettingsFileName});
}

TEST_F(WriteSettingsFileAtTest, BadFieldRaisesQuotingItAndKeepsTheOldFile) {
    const struct {
        size_t key;
        const char* text;
    } cases[] = {{KeyP, "abc"}, {KeyM, ""}, {KeyX, "1,5"}};
    for (const auto& c : cases) {
        Put(File(), "old");
        SimulationTexts fields = kDefaultFields;
        fields[c.key] = c.text;
        EXPECT_EQ(MessageOf<Exception>([&] { WriteSettingsFileAt(File(), fields, 1); }),
                  std::string("'") + c.text + "' は浮動小数点数ではありません")
            << c.text;
        EXPECT_EQ(Get(File()), "old") << c.text;
        EXPECT_EQ(folder_.Names(), std::vector<std::string>{kSettingsFileName}) << c.text;
    }
}

TEST_F(WriteSettingsFileAtTest, ValueBeyondDoubleRangeRaisesOverflow) {
    SimulationTexts fields = kDefaultFields;
    fields[KeyD] = "1e400";
    EXPECT_EQ(MessageOf<Exception>([&] { WriteSettingsFileAt(File(), fields, 1); }),
              EOverflow().Message());
    EXPECT_FALSE(fs::exists(File()));
}

TEST_F(WriteSettingsFileAtTest, UnwritablePlacesAreIgnoredSilently) {
    // A folder that does not exist.
    EXPECT_NO_THROW(
        WriteSettingsFileAt(folder_.Path() / "missing" / kSettingsFileName, kDefaultFields, 1));
    // A folder in the way of the file: the temporary file must not stay behind.
    fs::create_directory(File());
    EXPECT_NO_THROW(WriteSettingsFileAt(File(), kDefaultFields, 1));
    EXPECT_TRUE(fs::is_directory(File()));
    EXPECT_EQ(folder_.Names(), std::vector<std::string>{kSettingsFileName});
}

// The write replaced the file by rename: in a read-only folder it was given
// up, a link to the settings became a file of its own, a hard link kept the
// old settings.
TEST_F(WriteSettingsFileAtTest, KeepsLinksAndWritesInAReadOnlyFolder) {
    fs::create_directory(folder_.Path() / "shared");
    const fs::path shared = folder_.Path() / "shared" / kSettingsFileName;
    Put(shared, "old");
    fs::create_hard_link(shared, folder_.Path() / "copy.log");
    fs::create_symlink(shared, File());
    fs::permissions(folder_.Path() / "shared", fs::perms(0555));
    WriteSettingsFileAt(File(), kDefaultFields, 1);
    EXPECT_TRUE(fs::is_symlink(File()));
    EXPECT_EQ(Get(shared), kDefaultFile);
    EXPECT_EQ(Get(folder_.Path() / "copy.log"), kDefaultFile);
    fs::permissions(folder_.Path() / "shared", fs::perms(0755));
}

} // namespace
