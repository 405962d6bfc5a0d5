// FITS frames as a user with a telescope meets them: a camera's 16-bit file
// and a stacked float file opened through the file dialog, their values and
// sky position read under the pointer, the stretch changed, the frame saved
// back; and the physical camera's frame saved as the file kalvir-synth
// writes for the same settings.
#include "ExpectedPictures.h"
#include "KalvirSession.h"

#include "camera/CameraSetup.h"
#include "platform/core/DisplayStretch.h"
#include "platform/core/FitsImage.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace e2e {
namespace {

const std::string kOpenTitle = "Open an Image for Viewing";
constexpr int kFitsEntry = 4; // the open dialog's file type FITS(*.fits)
constexpr int kWidth = 96, kHeight = 64;

std::string Card(std::string key, const std::string& value) {
    key.resize(8, ' ');
    return key + "= " + std::string(20 - std::min<size_t>(20, value.size()), ' ') + value;
}

// Sky 1000 everywhere, a band of 500 across rows 20 to 23, a ramp of
// 1000 + 20 x across rows 30 to 40, and a patch of 3000, in FITS rows from
// the bottom; the corners show the sky.
double Value(int x, int y) {
    if (y >= 20 && y <= 23)
        return 500;
    if (y >= 30 && y <= 40)
        return 1000 + 20 * x;
    if (y >= 44 && y <= 47 && x >= 40 && x < 56)
        return 3000;
    return 1000;
}

FitsImage FitsFrame(int bitpix, std::vector<std::string> cards) {
    FitsImage image;
    image.width = kWidth;
    image.height = kHeight;
    image.bitpix = bitpix;
    std::vector<int16_t> counts;
    std::vector<float> floats;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            counts.push_back(static_cast<int16_t>(Value(x, y) - 32768));
            floats.push_back(static_cast<float>(Value(x, y) / 4));
        }
    if (bitpix == 16) {
        image.bzero = 32768;
        cards.insert(cards.begin(), Card("BZERO", "32768"));
        image.stored = counts;
    } else {
        image.stored = floats;
    }
    image.cards = cards;
    return image;
}

std::string Text(const std::vector<uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// What the window shows of the frame through the stretch.
GreyPicture Shown(const FitsImage& image, const DisplayStretch& stretch) {
    const Dib shown = ShownGrey(image, stretch);
    GreyPicture grey{shown.Width(), shown.Height(), {}};
    for (int y = 0; y < shown.Height(); ++y)
        for (int x = 0; x < shown.Width(); ++x)
            grey.pixels.push_back(shown.Palette().at(shown.Index(x, y)).red);
    return grey;
}

Rgb CornerOf(const GreyPicture& grey) {
    return {grey.At(0, 0), grey.At(0, 0), grey.At(0, 0)};
}

TEST_F(KalvirSession, FitsFramesReadOutUnderThePointerStretchAndSaveBack) {
    const FitsImage camera = FitsFrame(
        16, {Card("CTYPE1", "'RA---TAN'"), Card("CTYPE2", "'DEC--TAN'"), Card("CRPIX1", "11"),
             Card("CRPIX2", "1"), Card("CRVAL1", "83.6331"), Card("CRVAL2", "22.0145"),
             Card("CD1_1", "-0.0003"), Card("CD2_2", "0.0003"), Card("EXPTIME", "60.0")});
    const FitsImage stacked = FitsFrame(-32, {});
    const std::vector<uint8_t> cameraFile = EncodeFitsImage(camera);
    WriteFile("camera.FITS", Text(cameraFile));
    WriteFile("stacked.fit", Text(EncodeFitsImage(stacked)));
    StartProgram();

    ClickSpeedBar(SpeedBarControl::Open);
    ChooseFile(kOpenTitle, Folder() / "camera.FITS", kFitsEntry);
    const GreyPicture automatic = Shown(camera, AutoStretch(camera));
    const Rect shown = WaitUntilShown(CornerOf(automatic), kWidth, kHeight);
    EXPECT_EQ(DifferingPixels(LookAtFrame(), shown, automatic), 0);
    // FITS pixel (x, y) is at column x - 1 and row height - y of the window.
    const auto at = [&](int x, int y) { return Point{shown.x + x - 1, shown.y + kHeight - y}; };
    EXPECT_EQ(ReadoutAt(at(11, 1)), "x 11  y 1  値 1000  赤経 05h 34m 31.94s  赤緯 +22° 00′ 52.2″");
    // astropy gives 5h34m28.84s 22d01m30.0s for this pixel.
    EXPECT_EQ(ReadoutAt(at(51, 36)),
              "x 51  y 36  値 2000  赤経 05h 34m 28.84s  赤緯 +22° 01′ 30.0″");

    // Linear from 1000 to 3000, typed into the stretch dialog and applied by Enter.
    desktop().Key(Frame(), "alt+s d");
    const Window dialog = WaitForWindow("表示の調整");
    desktop().Key(dialog, "Home Tab ctrl+a");
    desktop().Type(dialog, "1000");
    desktop().Key(dialog, "Tab ctrl+a");
    desktop().Type(dialog, "3000");
    desktop().Screenshot(desktop().OuterGeometry(dialog), ShotPath("stretch-dialog.png"));
    desktop().Key(dialog, "Return");
    WaitUntilGone("表示の調整");
    const GreyPicture linear = Shown(camera, {StretchCurve::Linear, 1000, 3000});
    WaitUntil([&] { return DifferingPixels(LookAtFrame(), shown, linear) == 0; },
              "the frame shown through the linear stretch");
    ReadoutAt(at(51, 36));
    desktop().Screenshot(desktop().OuterGeometry(Frame()), ShotPath("fits-frame.png"));

    // Saved as FITS: the file's values and cards, and a note of the save.
    ClickSpeedBar(SpeedBarControl::Save);
    ChooseFile("Save an Image", Folder() / "saved", 3);
    const std::string saved = WaitForFile("saved.fits");
    const FitsImage again = DecodeFits(std::vector<uint8_t>(saved.begin(), saved.end()));
    const std::vector<std::string> cards = DecodeFits(cameraFile).cards;
    EXPECT_EQ(again.stored, camera.stored);
    ASSERT_EQ(again.cards.size(), cards.size() + 1);
    EXPECT_TRUE(std::equal(cards.begin(), cards.end(), again.cards.begin()));
    EXPECT_TRUE(again.cards.back().starts_with("HISTORY KALVIR: saved from camera.FITS"));

    // A float frame without sky coordinates reads its value alone. (The
    // first window is closed: an inactive window's title bar may show the
    // grey looked for.)
    desktop().Key(Frame(), "alt+w c");
    WaitUntilNoDocumentWindow();
    ClickSpeedBar(SpeedBarControl::Open);
    ChooseFile(kOpenTitle, Folder() / "stacked.fit", kFitsEntry);
    const GreyPicture floats = Shown(stacked, AutoStretch(stacked));
    const Rect second = WaitUntilShown(CornerOf(floats), kWidth, kHeight);
    EXPECT_EQ(DifferingPixels(LookAtFrame(), second, floats), 0);
    EXPECT_EQ(ReadoutAt({second.x + 50, second.y + kHeight - 36}), "x 51  y 36  値 500");

    CloseFrame();
    EXPECT_EQ(WaitForExit(), 0);
}

// The physical camera's frame, made from typed settings and saved as FITS,
// is the file kalvir-synth writes for the same settings.
TEST_F(KalvirSession, PhysicalCameraFrameIsTheFileKalvirSynthWrites) {
    StartProgram();
    ClickSpeedBar(SpeedBarControl::Camera);
    const Window dialog = WaitForWindow("物理カメラ");
    desktop().Key(dialog, "ctrl+a");
    desktop().Type(dialog, "400");
    desktop().Key(dialog, "Tab ctrl+a");
    desktop().Type(dialog, "300");
    desktop().Screenshot(desktop().OuterGeometry(dialog), ShotPath("camera-dialog.png"));
    desktop().Key(dialog, "Return");
    WaitUntilGone("物理カメラ");
    WaitUntil(
        [&] {
            return !desktop().FindWindow("Kalvir") &&
                   LookAtFrame().ExtentOtherThan(kFrameGrey, DocumentArea()).width >= 400;
        },
        "the camera's frame shown", KalvirDriver::kStartTimeout);
    // The readout over the middle of the frame: its value is the saved file's.
    const Rect window = LookAtFrame().ExtentOtherThan(kFrameGrey, DocumentArea());
    const Point middle{window.x + window.width / 2, window.y + window.height / 2};
    const std::string reading = ReadoutAt(middle);
    // Another pixel gives a new reading, shown unselected.
    desktop().PointAt(Frame(), middle.x - 37, middle.y - 23);
    const Rect frame = desktop().Geometry(Frame());
    desktop().Screenshot(Rect{frame.x, frame.y, 1000, window.y + window.height + 8},
                         ShotPath("camera-frame.png"));
    ClickSpeedBar(SpeedBarControl::Save);
    ChooseFile("Save an Image", Folder() / "ccd", 3);
    const std::string saved = WaitForFile("ccd.fits");
    CloseFrame();
    EXPECT_EQ(WaitForExit(), 0);
    int x = 0, y = 0;
    ASSERT_EQ(std::sscanf(reading.c_str(), "x %d  y %d", &x, &y), 2) << reading;
    const FitsImage image = DecodeFits(std::vector<uint8_t>(saved.begin(), saved.end()));
    EXPECT_TRUE(
        reading.starts_with("x " + std::to_string(x) + "  y " + std::to_string(y) + "  値 " +
                            std::to_string(std::lround(image.Value(x - 1, y - 1))) + "  赤経 "))
        << reading;

    if (!std::filesystem::exists(KALVIR_SYNTH))
        GTEST_SKIP() << KALVIR_SYNTH << " is not built";
    CameraTexts texts = DefaultCameraTexts(SimulationTexts{}, 1);
    texts[0] = "400";
    texts[1] = "300";
    std::vector<std::string> synth = {KALVIR_SYNTH};
    for (const std::string& arg : CameraArguments(texts))
        synth.push_back(arg);
    synth.insert(synth.end(), {"-o", (Folder() / "synth.fits").string()});
    const CommandResult run = RunCommand(synth, CurrentEnvironment(), kExitTimeout);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string expected = ReadFile("synth.fits");
    EXPECT_EQ(saved.size(), expected.size());
    EXPECT_TRUE(saved == expected) << "the saved frame differs from kalvir-synth's";
}

} // namespace
} // namespace e2e
