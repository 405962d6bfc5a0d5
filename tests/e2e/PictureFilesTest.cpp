// Opening and saving pictures through the real file dialogs: a BMP shown at
// its own size or stretched, a star field saved as JPEG, and files that are
// no pictures.
#include "ExpectedPictures.h"
#include "KalvirSession.h"

namespace e2e {
namespace {

const std::string kOpenTitle = "Open an Image for Viewing";

// The speed bar shows the picture pixel for pixel at its own size; the menu
// stretches it to 768 x 512.
TEST_F(KalvirSession, BmpOpensAtItsSizeFromSpeedBarAndStretchedFromMenu) {
    SimulationTexts texts;
    texts.x = "640";
    texts.y = "480";
    const GreyPicture picture = FirstStarField(texts, 2);
    WriteFile("stars.bmp", BmpOf(picture));
    StartProgram();

    ClickSpeedBar(SpeedBarControl::Open);
    ChooseFile(kOpenTitle, Folder() / "stars.bmp");
    const Rect shown = WaitUntilShown(kSkyGrey, 320, 240);
    EXPECT_EQ(DifferingPixels(LookAtFrame(), shown, picture), 0);
    EXPECT_EQ(ZoomBoxText(), "100%");

    desktop().Key(Frame(), "alt+w c");
    WaitUntilShown(kSkyGrey, 0, 0);

    desktop().Key(Frame(), "alt+f o");
    ChooseFile(kOpenTitle, Folder() / "stars.bmp");
    WaitUntilShown(kSkyGrey, 768, 512);
    CloseFrame();
    EXPECT_EQ(WaitForExit(), 0);
}

// The file type entry "JPEG(*.jpg)" writes a JPEG file of quality 70 and the
// picture's size, its name given the extension ".jpg".
TEST_F(KalvirSession, StarFieldSavedAsJpeg) {
    StartProgram();
    PressDialogButton(OpenSettingsDialog(), SettingsControl::Create);
    WaitUntilShown(kSkyGrey, 768, 512);

    ClickSpeedBar(SpeedBarControl::Save);
    ChooseFile("Save an Image", Folder() / "stars", 2);
    WaitForFile("stars.jpg");
    EXPECT_EQ(FolderContents(), std::vector<std::string>{"stars.jpg"});
    const CommandResult identify = RunCommand(
        {"identify", "-format", "%m %w x %h quality %Q", (Folder() / "stars.jpg").string()},
        CurrentEnvironment(), kToolTimeout);
    EXPECT_EQ(identify.out, "JPEG 768 x 512 quality 70") << identify.err;
    CloseFrame();
    EXPECT_EQ(WaitForExit(), 0);
}

// Each failed open shows the error in a message box and leaves an empty
// document window behind, which the window commands close like any other.
TEST_F(KalvirSession, FilesThatAreNoPicturesGiveMessageAndEmptyWindow) {
    WriteFile("notes.txt", "Observing notes, not a picture.\n");
    WriteFile("broken.bmp", "BM but nothing of a bitmap follows");
    StartProgram();
    for (const std::string name : {"notes.txt", "broken.bmp"}) {
        SCOPED_TRACE(name);
        ClickSpeedBar(SpeedBarControl::Open);
        ChooseFile(kOpenTitle, Folder() / name);
        const Window message = WaitForWindow("Kalvir");
        desktop().Screenshot(desktop().OuterGeometry(message),
                             ShotPath("message-" + name + ".png"));
        desktop().Key(message, "Return");
        WaitUntilGone("Kalvir");
        const Rect windows = LookAtFrame().ExtentOtherThan(kFrameGrey, DocumentArea());
        EXPECT_GT(windows.width, 0) << "no document window is left";
        EXPECT_EQ(ShownExtent(kSkyGrey), Rect{}) << "something shows a picture";
    }
    desktop().Key(Frame(), "alt+w l");
    WaitUntilNoDocumentWindow();
    CloseFrame();
    EXPECT_EQ(WaitForExit(), 0);
}

} // namespace
} // namespace e2e
