#include "SynthRun.h"

#include "support/TempFolder.h"

#include "platform/core/BmpReader.h"
#include "platform/core/BmpWriter.h"
#include "platform/core/FileBytes.h"
#include "platform/core/JpegCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <sys/stat.h>

namespace {

using support::TempFolder;
using synthtest::CoreRun;
using synthtest::RunSynth;

bool IsOneLine(const std::string& text) {
    return !text.empty() && text.find('\n') == text.size() - 1;
}

TEST(SynthArguments, RefusesWithOneLineAndStatusAndWritesNothing) {
    const std::string notInteger = "は整数ではありません";
    const struct {
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {{"--bogus", "-o", "a.bmp"}, 2, "unknown option '--bogus'"},
        {{"stray", "-o", "a.bmp"}, 2, "unexpected argument 'stray'"},
        {{"-o", "a.bmp", "-X"}, 2, "option '-X' needs a value"},
        {{"--raw=yes", "-o", "a.fits"}, 2, "option '--raw' takes no value"},
        {{"-X", "100"}, 2, "no output file"},
        {{"-o", "a.png"}, 2, "must end in .bmp, .jpg, .jpeg or .fits"},
        {{"-o", "bmp"}, 2, "/bmp': the name must end in"},
        {{"--raw", "-o", "a.bmp"}, 2, "--raw needs a FITS output"},
        {{"--index", "0", "-o", "a.bmp"}, 2, "--index takes a whole number of 1 or more"},
        {{"--index", "2.5", "-o", "a.bmp"}, 2, "--index takes a whole number, not '2.5'"},
        {{"-B", "two", "-o", "a.bmp"}, 2, "-B takes a whole number, not 'two'"},
        // Settings the model refuses, with the program's own messages, in its
        // order of conversion X, Y, M, D, F, P, S.
        {{"-X", "7x", "-o", "a.bmp"}, 2, "'7x' " + notInteger},
        {{"-P", "nine", "-M", "1e3", "-o", "a.bmp"}, 2, "'1e3' " + notInteger},
        {{"-S", "fair", "-P", "nine", "-o", "a.bmp"}, 2, "'nine' は浮動小数点数ではありません"},
        {{"--height=", "-o", "a.bmp"}, 2, "'' " + notInteger},
        {{"-X", "4001", "-o", "a.bmp"}, 2, "一辺が4000ピクセルを超えて入力することはできません"},
        {{"-X", "8002", "-B", "2", "-o", "a.bmp"}, 2, "一辺が4000ピクセル"},
        {{"-X", "1", "-B", "2", "-o", "a.bmp"}, 2, "画像の幅と高さは 1 ピクセル以上にしてください"},
        {{"-B", "0", "-o", "a.bmp"}, 2, "0 による浮動小数点数除算"},
        {{"-D", "0", "-o", "a.bmp"}, 2, "0 による浮動小数点数除算"},
        {{"-P", "0", "-o", "a.bmp"}, 2, "不正な浮動小数点数演算命令"},
        {{"-F", "1e300", "-D", "1e-300", "-o", "a.bmp"}, 2, "浮動小数点数のオーバーフロー"},
        {{"--settings", "missing.log", "-o", "a.bmp"}, 1, "/missing.log は開けません"},
        {{"-o", "no/such/folder/a.bmp"}, 1, "/no/such/folder/a.bmp を作成できません"},
    };
    for (const auto& c : cases) {
        const TempFolder folder;
        std::vector<std::string> args = c.args;
        // Relative names resolve in the temporary folder.
        for (size_t i = 1; i < args.size(); ++i)
            if (args[i - 1] == "-o" || args[i - 1] == "--settings" || args[i - 1] == "--stars")
                args[i] = folder / args[i];
        const support::CommandResult result = RunSynth(args);
        const std::string shown = support::CommandLine(c.args);
        EXPECT_EQ(result.status, c.status) << shown << "\n" << result.err;
        EXPECT_TRUE(result.err.starts_with("kalvir-synth: ")) << shown << "\n" << result.err;
        EXPECT_TRUE(IsOneLine(result.err)) << shown << "\n" << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << shown << "\n" << result.err;
        EXPECT_EQ(result.out, "") << shown;
        EXPECT_TRUE(folder.Names().empty()) << shown;
    }
}

// The one error contract: the same refusal gives the same status and the same
// line in both models (but for the largest side, each model's own), and only
// a refused command line points to --help.
TEST(SynthErrors, BothModelsRefuseAlikeWithOneStatusAndForm) {
    const struct {
        std::vector<std::string> args;
        int status;
        bool sameLine = true;
    } cases[] = {
        {{"-X", "16385"}, 2, false},
        {{"-Y", "0"}, 2},
        {{"-X", "7x"}, 2},
        {{"-B", "0"}, 2},
        {{"--bogus"}, 2},
        {{"--settings", "missing.log"}, 1},
        {{"-o", "no/such/folder/a.fits"}, 1},
    };
    for (const auto& c : cases) {
        const TempFolder folder;
        std::string errs[2];
        for (const char* model : {"kalvir", "physical"}) {
            std::vector<std::string> args = {"--model", model, "-o", folder / "a.fits"};
            args.insert(args.end(), c.args.begin(), c.args.end());
            for (size_t i = 1; i < args.size(); ++i)
                if (args[i - 1] == "-o" || args[i - 1] == "--settings")
                    args[i] = folder / args[i];
            const support::CommandResult result = RunSynth(args);
            const std::string shown = support::CommandLine(args);
            EXPECT_EQ(result.status, c.status) << shown << "\n" << result.err;
            EXPECT_TRUE(result.err.starts_with("kalvir-synth: ")) << shown << "\n" << result.err;
            EXPECT_TRUE(IsOneLine(result.err)) << shown << "\n" << result.err;
            EXPECT_EQ(result.err.ends_with(" (see kalvir-synth --help)\n"), c.status == 2)
                << shown << "\n"
                << result.err;
            EXPECT_TRUE(folder.Names().empty()) << shown;
            errs[std::string(model) == "physical"] = result.err;
        }
        if (c.sameLine) {
            EXPECT_EQ(errs[0], errs[1]) << support::CommandLine(c.args);
        }
    }
}

// A FIFO given as the settings file froze the tool until someone wrote to it.
TEST(SynthArguments, ASettingsFifoIsRefusedWithoutWaiting) {
    const TempFolder folder;
    ASSERT_EQ(::mkfifo((folder / "KALVIR.log").c_str(), 0600), 0);
    const support::CommandResult result =
        RunSynth({"--settings", folder / "KALVIR.log", "-o", folder / "a.bmp"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(folder / "KALVIR.log は開けません"), std::string::npos) << result.err;
}

SimulationTexts Texts(const char* x, const char* y, const char* p, const char* d, const char* f,
                      const char* s, const char* m) {
    return {x, y, p, d, f, s, m};
}

TEST(SynthPictures, EqualTheStarCommandsPictureForTheSameSettings) {
    const std::string settings = "X 1024\r\nY 1024\r\nP 9.1234567\r\nD 100\r\nF 500\r\nS 3\r\n"
                                 "M 200\r\nB 2\r\n";
    const struct {
        const char* name;
        std::vector<std::string> args; // "FILE" stands for the settings file
        std::string settingsFile;
        SimulationTexts texts;
        int32_t binning;
        int32_t index;
    } cases[] = {
        {"defaults", {}, "", {}, 1, 1},
        {"every option",
         {"-X", "1000", "--height", "700", "-P", "6.8", "--aperture=100", "-F", "500", "-S", "3",
          "--density", "20000", "-B", "2"},
         "",
         Texts("1000", "700", "6.8", "100", "500", "3", "20000"),
         2,
         1},
        {"second picture", {"--index", "2"}, "", {}, 1, 2},
        {"third picture binned", {"--index", "3", "--binning", "3"}, "", {}, 3, 3},
        // Options before the file are overridden by it, options after it override it.
        {"settings file",
         {"-X", "600", "-B", "1", "--settings", "FILE", "-M", "3000"},
         settings,
         Texts("1024", "1024", "9.1234567", "100", "500", "3", "3000"),
         2,
         1},
        // A stored X of 0 fills no text, but the binning is the file's.
        {"settings file without X",
         {"--settings", "FILE"},
         "X 0 Y 9 P 9 D 9 F 9 S 9 M 9 B 3",
         {},
         3,
         1},
    };
    for (const auto& c : cases) {
        const TempFolder folder;
        std::vector<std::string> args = c.args;
        if (!c.settingsFile.empty()) {
            std::ofstream(folder / "KALVIR.log", std::ios::binary) << c.settingsFile;
            std::replace(args.begin(), args.end(), std::string("FILE"), folder / "KALVIR.log");
        }
        args.insert(args.end(), {"-o", folder / "p.bmp"});
        const support::CommandResult result = RunSynth(args);
        ASSERT_EQ(result.status, 0) << c.name << "\n" << result.err;
        EXPECT_EQ(result.err, "") << c.name;
        const auto expected = EncodeBmp(BgrBitmapOf(CoreRun(c.texts, c.binning, c.index).picture));
        EXPECT_TRUE(ReadFileBytes(folder / "p.bmp") == expected) << c.name;
    }
}

TEST(SynthPictures, DefaultsShowTheFirstPictureOfARun) {
    const TempFolder folder;
    ASSERT_EQ(RunSynth({"-o", folder / "1.bmp"}).status, 0);
    ASSERT_EQ(RunSynth({"--index", "2", "-o", folder / "2.bmp"}).status, 0);
    const Dib first = ReadBmp(ReadFileBytes(folder / "1.bmp"));
    ASSERT_EQ(first.Width(), 768);
    ASSERT_EQ(first.Height(), 512);
    // The third star of the run is centred at column 150, row 358.
    EXPECT_EQ(first.Row(358)[150 * 3], 255);
    for (int32_t x = 0; x < first.Width(); ++x)
        ASSERT_EQ(first.Row(0)[x * 3], 30) << x;
    for (int32_t y = 0; y < first.Height(); ++y)
        ASSERT_EQ(first.Row(y)[0], 30) << y;
    EXPECT_FALSE(ReadBmp(ReadFileBytes(folder / "2.bmp")) == first);
}

TEST(SynthPictures, JpegFilesAreThoseOfTheSaveCommand) {
    const TempFolder folder;
    const std::vector<std::string> settings{"-X", "300", "-Y", "200", "-M", "5000"};
    const auto expected = EncodeJpeg(
        BgrBitmapOf(CoreRun(Texts("300", "200", "9", "200", "2000", "2", "5000"), 1, 1).picture));
    for (const char* name : {"p.jpg", "p.JPEG", "p.Jpg"}) {
        std::vector<std::string> args = settings;
        args.insert(args.end(), {"-o", folder / name});
        ASSERT_EQ(RunSynth(args).status, 0) << name;
        EXPECT_TRUE(ReadFileBytes(folder / name) == expected) << name;
    }
}

} // namespace
