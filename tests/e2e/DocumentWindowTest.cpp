// Document windows on a real desktop: where new ones go whatever made them,
// JPEG files of four components, tiny pictures, maximised windows and the
// key that closes the active window.
#include "ExpectedPictures.h"
#include "KalvirSession.h"

#include "platform/core/Dib.h"
#include "platform/core/JpegCodec.h"
#include "support/RawJpeg.h"

namespace e2e {
namespace {

const std::string kOpenTitle = "Open an Image for Viewing";
constexpr Rgb kTeal{0, 128, 128};
constexpr Rgb kOlive{128, 128, 0};

// A JPEG file of one colour: its bytes and the colour it shows.
struct JpegFile {
    std::string bytes;
    Rgb shown;
};

JpegFile Jpeg(const std::vector<std::uint8_t>& bytes) {
    const Dib decoded = DecodeJpeg(bytes);
    const std::uint8_t* bgr = decoded.Row(0);
    return {{bytes.begin(), bytes.end()}, {bgr[2], bgr[1], bgr[0]}};
}

JpegFile FlatJpeg(int width, int height, Rgb colour) {
    Dib flat(width, height, 24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            std::copy_n(std::begin({colour.blue, colour.green, colour.red}), 3,
                        flat.Row(y) + 3 * x);
    return Jpeg(EncodeJpeg(flat));
}

class DocumentWindows : public KalvirSession {
protected:
    // Opens the file from the speed bar and waits until its window shows a
    // picture of this colour and size.
    Rect Open(const std::string& name, Rgb colour, int width, int height) {
        ClickSpeedBar(SpeedBarControl::Open);
        ChooseFile(kOpenTitle, Folder() / name);
        return WaitUntilShown(colour, width, height);
    }
};

// JPEG windows did not cascade: decoded behind the progress dialog, they
// kept the place they had before they had their size, and each sat on top of
// the one before. A CMYK JPEG showed a blank window.
TEST_F(DocumentWindows, JpegWindowsCascadeAndCmykOnesShowTheirPicture) {
    const JpegFile teal = FlatJpeg(300, 200, kTeal);
    const JpegFile olive = FlatJpeg(300, 200, kOlive);
    const std::vector<std::uint8_t> orange = AdobeInks({0, 128, 255, 0});
    const JpegFile cmyk =
        Jpeg(RawJpeg({orange, orange, orange, orange}, JCS_CMYK, JCS_CMYK, true, 192));
    WriteFile("teal.jpg", teal.bytes);
    WriteFile("olive.jpg", olive.bytes);
    WriteFile("cmyk.jpg", cmyk.bytes);
    StartProgram();
    const Rect first = Open("teal.jpg", teal.shown, 300, 200);
    const Rect second = Open("olive.jpg", olive.shown, 300, 200);
    const Rect third = Open("cmyk.jpg", cmyk.shown, 192, 192);
    const int step = second.x - first.x;
    EXPECT_GT(step, 10);
    EXPECT_EQ(second.y - first.y, step);
    EXPECT_EQ(third.x - second.x, step);
    EXPECT_EQ(third.y - second.y, step);
    LookAtFrame("jpeg-cascade.png");
    CloseFrame();
    EXPECT_EQ(WaitForExit(), 0);
}

// Ctrl+F4 did nothing; every multiple-document program closes the active
// document window with it.
TEST_F(DocumentWindows, CtrlF4ClosesTheActiveDocumentWindow) {
    WriteFile("teal.bmp", FlatBmp(200, 100, kTeal));
    WriteFile("olive.bmp", FlatBmp(200, 100, kOlive));
    StartProgram();
    Open("teal.bmp", kTeal, 200, 100);
    Open("olive.bmp", kOlive, 200, 100);
    desktop().Key(Frame(), "ctrl+F4");
    WaitUntilShown(kOlive, 0, 0);
    WaitUntilShown(kTeal, 200, 100); // no longer covered
    desktop().Key(Frame(), "ctrl+F4");
    WaitUntilNoDocumentWindow();
    CloseFrame();
    EXPECT_EQ(WaitForExit(), 0);
}

// With a window maximised, a new star field showed unframed at its own size
// at the top-left, with pieces of the old window around it.
TEST_F(DocumentWindows, ANewStarFieldBesideAMaximisedWindowFillsTheClientArea) {
    WriteFile("teal.bmp", FlatBmp(300, 200, kTeal));
    StartProgram();
    const Rect picture = Open("teal.bmp", kTeal, 300, 200);
    // On the caption, just above the picture.
    desktop().DoubleClick(Frame(), picture.x + 100, picture.y - 10);
    const Rect area = DocumentArea();
    WaitUntil(
        [&] {
            return ShownExtent(kTeal) == Rect{area.x, area.y, 300, 200};
        },
        "the window maximised");
    PressDialogButton(OpenSettingsDialog(), SettingsControl::Create);
    const Rect stars = WaitUntilShown(kSkyGrey, 768, 512);
    EXPECT_EQ(stars.x, area.x);
    EXPECT_EQ(stars.y, area.y);
    const ScreenPicture screen = LookAtFrame("maximised-star-field.png");
    const Rect beside{area.x + 768, area.y, area.width - 768, area.height};
    const Rect below{area.x, area.y + 512, 768, area.height - 512};
    for (const Rect& around : {beside, below}) {
        EXPECT_EQ(screen.Extent(kFrameGrey, around), Rect{}) << "the frame shows beside the window";
        EXPECT_EQ(screen.Extent(kTeal, around), Rect{}) << "the old window shows";
    }
    CloseFrame();
    EXPECT_EQ(WaitForExit(), 0);
}

// A 1 x 1 picture made a window a few pixels wide, without caption or
// buttons: it could only be closed from the Window menu.
TEST_F(DocumentWindows, ATinyPictureKeepsItsTitleBarButtons) {
    constexpr Rgb red{255, 0, 0};
    WriteFile("dot.bmp", FlatBmp(1, 1, red));
    StartProgram();
    const Rect dot = Open("dot.bmp", red, 1, 1);
    const Rect window = LookAtFrame("tiny-picture.png").ExtentOtherThan(kFrameGrey, DocumentArea());
    // The window's icon, three buttons and some caption.
    EXPECT_GE(window.width, 100);
    EXPECT_LT(dot.x - window.x, 10) << "the picture is not at the client's left";
    CloseFrame();
    EXPECT_EQ(WaitForExit(), 0);
}

} // namespace
} // namespace e2e
