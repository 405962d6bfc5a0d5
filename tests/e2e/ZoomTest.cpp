// Zooming a picture with the speed bar's "+" and "-": the displayed size and
// the zoom box follow each press, and 800 % is the limit.
#include "ExpectedPictures.h"
#include "KalvirSession.h"

namespace e2e {
namespace {

TEST_F(KalvirSession, ZoomInToTheLimitAndOut) {
    constexpr Rgb teal{0, 128, 128};
    WriteFile("flat.bmp", FlatBmp(100, 50, teal));
    StartProgram();
    ClickSpeedBar(SpeedBarControl::Open);
    ChooseFile("Open an Image for Viewing", Folder() / "flat.bmp");
    WaitUntilShown(teal, 100, 50);
    EXPECT_EQ(ZoomBoxText(), "100%");

    const struct {
        SpeedBarControl press;
        const char* readout;
        int width;
        int height;
    } steps[] = {
        {SpeedBarControl::ZoomIn, "200.0%", 200, 100},
        {SpeedBarControl::ZoomIn, "400.0%", 400, 200},
        {SpeedBarControl::ZoomIn, "800.0%", 800, 400},
        {SpeedBarControl::ZoomIn, "800.0%", 800, 400}, // the limit: nothing changes
        {SpeedBarControl::ZoomOut, "400.0%", 400, 200},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.readout);
        ClickSpeedBar(step.press);
        // Read after the press has been handled, so the picture is final too.
        EXPECT_EQ(ZoomBoxText(), step.readout);
        WaitUntilShown(teal, step.width, step.height);
    }
    CloseFrame();
    EXPECT_EQ(WaitForExit(), 0);
}

// When the focus comes back to the frame from the version dialog or the
// settings dialog, the active document window writes its readout.
TEST_F(KalvirSession, ZoomBoxIsRewrittenWhenTheFocusComesBackFromADialog) {
    constexpr Rgb teal{0, 128, 128};
    constexpr Rgb olive{128, 128, 0};
    WriteFile("teal.bmp", FlatBmp(100, 50, teal));
    WriteFile("olive.bmp", FlatBmp(100, 50, olive));
    StartProgram();
    ClickSpeedBar(SpeedBarControl::Open);
    ChooseFile("Open an Image for Viewing", Folder() / "teal.bmp");
    WaitUntilShown(teal, 100, 50);
    EXPECT_EQ(ZoomBoxText(), "100%");
    desktop().Key(Frame(), "alt+v");
    desktop().Key(WaitUntilActive("Version"), "Return");
    WaitUntilGone("Version");
    EXPECT_EQ(ZoomBoxText(), "100.0%");

    ClickSpeedBar(SpeedBarControl::Open);
    ChooseFile("Open an Image for Viewing", Folder() / "olive.bmp");
    WaitUntilShown(olive, 100, 50);
    EXPECT_EQ(ZoomBoxText(), "100%");
    PressDialogButton(OpenSettingsDialog(), SettingsControl::Cancel);
    EXPECT_EQ(ZoomBoxText(), "100.0%");
    CloseFrame();
    EXPECT_EQ(WaitForExit(), 0);
}

} // namespace
} // namespace e2e
