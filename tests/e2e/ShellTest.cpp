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

} // namespace
} // namespace e2e
