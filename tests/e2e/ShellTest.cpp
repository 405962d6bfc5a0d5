// Start-up, shutdown and the version dialog, driven as a user drives them.
#include "KalvirSession.h"

namespace e2e {
namespace {

// The settings file a run writes when the settings dialog was never used.
const std::string kDefaultSettings =
    "X 768\r\nY 512\r\nP 9\r\nD 200\r\nF 2000\r\nS 2\r\nM 1000\r\nB 1\r\n";

TEST_F(KalvirSession, StartAndCloseInEmptyFolderWritesDefaultSettings) {
    StartProgram();
    CloseFrame();
    EXPECT_EQ(WaitForExit(), 0);
    EXPECT_EQ(FolderContents(), std::vector<std::string>{"KALVIR.log"});
    EXPECT_EQ(ReadFile("KALVIR.log"), kDefaultSettings);
}

// Alt+V shows the version dialog, Enter or a click on "OK" hides it, and it
// comes back where it was, never twice.
TEST_F(KalvirSession, VersionDialogFromMenuKeyAndOk) {
    // Centre of "OK" in the dialog's client area (left 200, top 192, 57 x 25).
    constexpr int okX = 228;
    constexpr int okY = 204;
    // The frame alone shows about two hundred colours (anti-aliased text, the
    // speed-bar pictures); the dialog's photograph brings thousands more.
    constexpr int minColours = 1000;

    StartProgram();
    desktop().Key(Frame(), "alt+v");
    const Window shown = WaitForWindow("Version");
    const Rect shownAt = desktop().Geometry(shown);
    desktop().Screenshot(desktop().OuterGeometry(shown), ShotPath("version-dialog.png"));
    const auto shot = ShotPath("version.png");
    desktop().Screenshot(Frame(), shot);
    EXPECT_GE(desktop().ColourCount(shot), minColours);

    desktop().Key(WaitUntilActive("Version"), "Return");
    WaitUntilGone("Version");

    desktop().Key(Frame(), "alt+v");
    WaitUntilActive("Version");
    desktop().Key(Frame(), "alt+v");
    const Window version = WaitUntilActive("Version");
    EXPECT_EQ(desktop().FindWindows("Version").size(), 1u);
    EXPECT_EQ(desktop().Geometry(version), shownAt);

    desktop().Click(version, okX, okY);
    WaitUntilGone("Version");
    CloseFrame();
    EXPECT_EQ(WaitForExit(), 0);
}

// Both dialogs stand in the middle of the screen with their window frame,
// title bar and borders included, each half truncated.
TEST_F(KalvirSession, DialogsAreCentredByTheirOuterSize) {
    StartProgram();
    desktop().Key(Frame(), "alt+v");
    const Window version = WaitUntilActive("Version");
    const Rect versionAt = desktop().OuterGeometry(version);
    desktop().Key(version, "Return");
    WaitUntilGone("Version");
    const Window settings = OpenSettingsDialog();
    const Rect settingsAt = desktop().OuterGeometry(settings);
    EXPECT_NE(settingsAt, desktop().Geometry(settings)) << "the window manager drew no frame";
    PressDialogButton(settings, SettingsControl::Cancel);

    for (const Rect& outer : {versionAt, settingsAt}) {
        EXPECT_EQ(outer.x, kScreenWidth / 2 - outer.width / 2);
        EXPECT_EQ(outer.y, kScreenHeight / 2 - outer.height / 2);
    }
    CloseFrame();
    EXPECT_EQ(WaitForExit(), 0);
}

// A number of 40,000 characters pasted into a field is read whole; cut at
// Qt's default 32,767 characters it would be nothing but zeros.
TEST_F(KalvirSession, PastedFortyThousandCharacterNumberIsReadWhole) {
    WriteFile("density.txt", std::string(39996, '0') + "1000");
    StartProgram();
    const Window dialog = OpenSettingsDialog();
    SetField(dialog, SettingsControl::Density, "");
    desktop().Paste(dialog, Folder() / "density.txt");
    PressDialogButton(dialog, SettingsControl::Cancel);
    CloseFrame();
    EXPECT_EQ(WaitForExit(), 0);
    EXPECT_EQ(ReadFile("KALVIR.log"), kDefaultSettings);
}

} // namespace
} // namespace e2e
