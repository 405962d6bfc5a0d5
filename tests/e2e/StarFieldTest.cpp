// The star command as a user runs it: settings typed into the dialog, the
// picture shown and saved, the settings kept in KALVIR.log at the close.
#include "ExpectedPictures.h"
#include "KalvirSession.h"

#include <filesystem>

namespace e2e {
namespace {

// Two files of the same bytes, without printing megabytes when they differ.
void ExpectSameBytes(const std::string& actual, const std::string& expected,
                     const std::string& what) {
    EXPECT_EQ(actual.size(), expected.size()) << what;
    EXPECT_TRUE(actual == expected) << what << " differs";
}

// Typed settings, 2x2 binning picked from the list, the picture saved from the
// speed bar: the file is the synthesis of those settings, byte for byte, and
// the close writes the settings as typed.
TEST_F(KalvirSession, StarFieldFromTypedSettingsSavedAsBmp) {
    SimulationTexts texts;
    texts.x = "1280";
    texts.y = "960";
    texts.density = "2000";
    constexpr int binning = 2;
    const GreyPicture expected = FirstStarField(texts, binning);
    const std::string expectedBmp = BmpOf(expected);

    StartProgram();
    const Window dialog = OpenSettingsDialog();
    SetField(dialog, SettingsControl::X, texts.x);
    SetField(dialog, SettingsControl::Y, texts.y);
    SetField(dialog, SettingsControl::Density, texts.density);
    PickBinning(dialog, binning);
    desktop().Screenshot(desktop().OuterGeometry(dialog), ShotPath("settings-dialog.png"));
    PressDialogButton(dialog, SettingsControl::Create);

    const Rect shown = WaitUntilShown(kSkyGrey, 640, 480);
    EXPECT_EQ(DifferingPixels(LookAtFrame(), shown, expected), 0);
    desktop().Screenshot(desktop().OuterGeometry(Frame()), ShotPath("star-field.png"));
    EXPECT_EQ(ZoomBoxText(), "100%");

    ClickSpeedBar(SpeedBarControl::Save);
    ChooseFile("Save an Image", Folder() / "stars.bmp");
    ExpectSameBytes(WaitForFile("stars.bmp"), expectedBmp, "the saved picture");

    CloseFrame();
    EXPECT_EQ(WaitForExit(), 0);
    EXPECT_EQ(ReadFile("KALVIR.log"),
              "X 1280\r\nY 960\r\nP 9\r\nD 200\r\nF 2000\r\nS 2\r\nM 2000\r\nB 2\r\n");

    // The headless renderer must draw the same picture for the same settings.
    if (!std::filesystem::exists(KALVIR_SYNTH))
        GTEST_SKIP() << KALVIR_SYNTH << " is not built";
    const auto synthesised = Folder() / "synth.bmp";
    const CommandResult run =
        RunCommand({KALVIR_SYNTH, "-X", texts.x, "-Y", texts.y, "-M", texts.density, "-B",
                    std::to_string(binning), "-o", synthesised.string()},
                   CurrentEnvironment(), kExitTimeout);
    ASSERT_EQ(run.status, 0) << run.err;
    ExpectSameBytes(ReadFile("synth.bmp"), ReadFile("stars.bmp"), "kalvir-synth's picture");
}

// A pixel size that is no number keeps the program open at the close, with
// the conversion error, and leaves the old settings file as it was; once the
// field holds a number, the close writes the file.
TEST_F(KalvirSession, BadFieldAtCloseKeepsProgramAndOldSettings) {
    const std::string old =
        "X 1024\r\nY 1024\r\nP 6.8\r\nD 100\r\nF 500\r\nS 3\r\nM 200\r\nB 2\r\n";
    WriteFile("KALVIR.log", old);
    StartProgram();
    Window dialog = OpenSettingsDialog();
    SetField(dialog, SettingsControl::PixelSize, "abc");
    PressDialogButton(dialog, SettingsControl::Cancel);

    CloseFrame();
    const Window message = WaitForWindow("Kalvir");
    desktop().Screenshot(desktop().OuterGeometry(message), ShotPath("bad-field-message.png"));
    EXPECT_EQ(ReadFile("KALVIR.log"), old);
    desktop().Key(message, "Return");
    WaitUntilGone("Kalvir");
    EXPECT_FALSE(WaitForExit(milliseconds{500}).has_value()) << "the program ended";

    // Until a picture is made, the dialog shows the file's values again.
    dialog = OpenSettingsDialog();
    SetField(dialog, SettingsControl::PixelSize, "7.5");
    PressDialogButton(dialog, SettingsControl::Cancel);
    CloseFrame();
    EXPECT_EQ(WaitForExit(), 0);
    EXPECT_EQ(ReadFile("KALVIR.log"),
              "X 1024\r\nY 1024\r\nP 7.5\r\nD 100\r\nF 500\r\nS 3\r\nM 200\r\nB 2\r\n");
}

} // namespace
} // namespace e2e
