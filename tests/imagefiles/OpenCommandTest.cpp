#include "support/PictureFixture.h"
#include "support/RawJpeg.h"

#include "platform/qt/Application.h"
#include "platform/qt/FitsFrame.h"

#include <QApplication>
#include <QMouseEvent>

#include <jerror.h>

#include <sys/stat.h>

namespace {

using Open = PictureFixture;

TEST_F(Open, SpeedBarShowsThePictureAtItsOwnSizeAndTheMenuStretchesIt) {
    WriteFile("stars.bmp", Bytes(EncodeBmp(Pattern(100, 50))));
    const struct {
        bool speedBar;
        QSize size;
    } cases[] = {{true, {100, 50}}, {false, {768, 512}}};
    for (const auto& c : cases) {
        frame->SetZoomText("x");
        TChild* child = Opened("stars.bmp", c.speedBar);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->Caption(), QStringLiteral("stars.bmp"));
        EXPECT_EQ(child->Image->geometry(), QRect(QPoint(0, 0), c.size));
        EXPECT_EQ(QSize(child->ClientWidth(), child->ClientHeight()), c.size);
        EXPECT_EQ(child->DemX, std::to_string(c.size.width()));
        EXPECT_EQ(child->DemY, std::to_string(c.size.height()));
        EXPECT_EQ(child->ImageZm->size(), c.size);
        EXPECT_EQ(child->Image->Picture().Width(), 100);
        EXPECT_EQ(frame->Edit1->text(), QStringLiteral("100%"));
        EXPECT_TRUE(child->AutoSize());
    }
    EXPECT_EQ(prompts->fileDialogs.at(0).title, QStringLiteral("Open an Image for Viewing"));
    EXPECT_EQ(prompts->fileDialogs.at(1).fileName, QString::fromStdString(Path("stars.bmp")));
}

TEST_F(Open, JpegPicturesOpenByTheirHeaderWhateverTheLetterCase) {
    std::vector<uint8_t> jpeg = EncodeJpeg(Pattern(64, 32));
    WriteFile("sky.JPG", Bytes(jpeg));
    // Damage the picture data after the start of scan: it still opens.
    const uint8_t startOfScan[] = {0xFF, 0xDA};
    const auto scan =
        std::search(jpeg.begin(), jpeg.end(), std::begin(startOfScan), std::end(startOfScan));
    ASSERT_NE(scan, jpeg.end());
    std::fill(scan + 20, jpeg.end() - 2, 0x55);
    WriteFile("damaged.jpeg", Bytes(jpeg));
    for (const char* name : {"sky.JPG", "damaged.jpeg"}) {
        TChild* child = Opened(name);
        EXPECT_EQ(child->Caption(), QString::fromUtf8(name));
        EXPECT_EQ(child->Image->size(), QSize(64, 32)) << name;
        EXPECT_EQ(child->Image->Picture().Graphic()->ClassName(), "TJPEGImage");
        EXPECT_FALSE(child->Image->grab().isNull());
    }
    EXPECT_TRUE(prompts->errors.empty());
}

TEST_F(Open, AFailureLeavesOneEmptyChildWindowAndShowsItsMessage) {
    std::filesystem::create_directory(Path("my.pics"));
    WriteFile("bad.bmp", "BX not a bitmap at all");
    WriteFile("bad.jpg", "not a jpeg");
    WriteFile("picture.png", "whatever");
    WriteFile("table.fits", std::string(2880, ' '));
    // Headers that read, pictures libjpeg will not decode: opened as empty
    // windows without a word, they were found out only when saved.
    std::vector<uint8_t> bomb = EncodeJpeg(Pattern(16, 16));
    const uint8_t frameMarker[] = {0xFF, 0xC0};
    const auto sof =
        std::search(bomb.begin(), bomb.end(), std::begin(frameMarker), std::end(frameMarker));
    ASSERT_NE(sof, bomb.end());
    std::fill_n(sof + 5, 4, uint8_t{0x9C}); // height and width 40092
    WriteFile("bomb.jpg", Bytes(bomb));
    WriteFile("two.jpg",
              Bytes(RawJpeg({{1, 2}, {3, 4}, {5, 6}, {7, 8}}, JCS_UNKNOWN, JCS_UNKNOWN, false)));
    // A FIFO froze the frame until someone wrote to it.
    ASSERT_EQ(::mkfifo(Path("x.bmp").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(Path("x.FITS").c_str(), 0600), 0);
    const struct {
        const char* name;
        std::string message;
    } cases[] = {
        {"my.pics/stars", "拡張子 . の画像形式は処理できません."},
        {"picture.png", "拡張子 .png の画像形式は処理できません."},
        {"missing.bmp", "ファイル " + Path("missing.bmp") + " は開けません."},
        {"x.bmp", "ファイル " + Path("x.bmp") + " は開けません."},
        {"x.FITS", "ファイル " + Path("x.FITS") + " は開けません."},
        {"table.fits", "FITS イメージが不正です ("},
        {"bad.bmp", "ビットマップイメージが不正です."},
        {"bad.jpg", "JPEG エラー #"},
        {"bomb.jpg", "JPEG エラー #" + std::to_string(JERR_IMAGE_TOO_BIG) + "."},
        {"two.jpg", "JPEG エラー #" + std::to_string(JERR_CONVERSION_NOTIMPL) + "."},
    };
    int windows = 0;
    for (const auto& c : cases) {
        prompts->errors.clear();
        Choose(c.name);
        Application::Guarded([&] { frame->OpenButtonClick(); });
        ++windows;
        ASSERT_EQ(prompts->errors.size(), 1u) << c.name;
        EXPECT_TRUE(prompts->errors[0].text.startsWith(QString::fromStdString(c.message)))
            << prompts->errors[0].text.toStdString();
        EXPECT_EQ(frame->MDIChildCount(), windows);
        TChild* child = frame->ActiveChild();
        EXPECT_EQ(child->Caption(), QStringLiteral("Child"));
        EXPECT_EQ(child->Image->Picture().Graphic(), nullptr);
        EXPECT_TRUE(child->DemX.empty());
    }
}

// A large JPEG froze the frame without a word at its first paint: it is
// decoded behind the progress dialog, and a cancel leaves the window as a
// failed open does.
TEST_F(Open, AJpegIsDecodedBehindTheProgressDialogWhichCanCancelIt) {
    WriteFile("sky.jpg", Bytes(EncodeJpeg(Pattern(64, 32))));
    TChild* child = Opened("sky.jpg");
    EXPECT_EQ(prompts->longWorkRuns, 1);
    EXPECT_EQ(child->Image->Picture().Width(), 64);

    prompts->cancelLongWork = true;
    Choose("sky.jpg");
    Application::Guarded([&] { frame->OpenButtonClick(); });
    EXPECT_EQ(prompts->longWorkRuns, 2);
    EXPECT_TRUE(prompts->errors.empty());
    EXPECT_EQ(frame->MDIChildCount(), 2);
    child = frame->ActiveChild();
    EXPECT_EQ(child->Caption(), QStringLiteral("Child"));
    EXPECT_EQ(child->Image->Picture().Graphic(), nullptr);
    EXPECT_TRUE(child->DemX.empty());
}

// A CMYK JPEG opened as a plain grey window. Adobe's writers store the inks
// inverted; saved as JPEG, the file is written back as it was read.
TEST_F(Open, ACmykJpegShowsItsColoursAndSavesBackItsOwnBytes) {
    const std::vector<uint8_t> orange{0, 128, 255, 0}, black{0, 0, 0, 255};
    const std::vector<uint8_t> jpeg =
        RawJpeg({AdobeInks(orange), AdobeInks(orange), AdobeInks(black), AdobeInks(black)},
                JCS_CMYK, JCS_CMYK, true, 32);
    WriteFile("cmyk.jpg", Bytes(jpeg));
    TChild* child = Opened("cmyk.jpg");
    EXPECT_TRUE(prompts->errors.empty());
    const QImage shown = child->Image->grab().toImage();
    const QColor top = shown.pixelColor(8, 8), bottom = shown.pixelColor(8, 24);
    EXPECT_NEAR(top.red(), 255, 2);
    EXPECT_NEAR(top.green(), 127, 2);
    EXPECT_NEAR(top.blue(), 0, 2);
    EXPECT_EQ(bottom.value(), 0);
    Choose("copy.jpg", 2);
    frame->SaveButtonClick();
    EXPECT_EQ(ReadFile("copy.jpg"), Bytes(jpeg));
}

// Camera files come with the extension in any letter case; a frame opens at
// its own size through the automatic stretch, its first stored row at the
// bottom as FITS means it.
TEST_F(Open, FitsFramesOpenAtTheirSizeWithTheFirstRowAtTheBottom) {
    const struct {
        const char* name;
        int bitpix;
        double topRight;
    } cases[] = {{"camera.FITS", 16, 35}, {"stacked.Fit", -32, 35.25}, {"old.fts", 16, 35}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(c.name, Bytes(EncodeFitsImage(FitsFrame(c.bitpix, 6, 4))));
        TChild* child = Opened(c.name);
        ASSERT_TRUE(prompts->errors.empty()) << prompts->errors[0].text.toStdString();
        EXPECT_EQ(child->Caption(), QString::fromUtf8(c.name));
        EXPECT_EQ(child->Image->size(), QSize(6, 4));
        EXPECT_EQ(child->DemX, "6");
        const auto* shown = dynamic_cast<const TFitsFrame*>(child->Image->Picture().Graphic());
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->Image().Value(5, 3), c.topRight);
        // The values grow to the right and upwards.
        const QImage picture = child->Image->grab().toImage();
        EXPECT_EQ(picture.pixelColor(0, 3).value(), 0);
        EXPECT_EQ(picture.pixelColor(5, 0).value(), 255);
        EXPECT_GT(picture.pixelColor(0, 0).value(), picture.pixelColor(0, 2).value());
    }
}

class Readout : public PictureFixture {
protected:
    void MoveOver(TChild* child, QPoint at) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(child->Image->mapToGlobal(at)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(child->Image, &move);
    }
    std::string Text() const { return frame->Readout->text().toStdString(); }
};

// The pixel under the cursor in FITS numbering (from 1 at the bottom left),
// its value, and its sky position where the header has one; at the
// reference pixel that is the reference point itself.
TEST_F(Readout, NamesThePixelUnderTheCursorAtAnyZoom) {
    const std::vector<std::string> wcs = {
        FitsCard("CTYPE1", "'RA---TAN'"), FitsCard("CTYPE2", "'DEC--TAN'"),
        FitsCard("CRPIX1", "2"),          FitsCard("CRPIX2", "1"),
        FitsCard("CRVAL1", "83.6331"),    FitsCard("CRVAL2", "22.0145"),
        FitsCard("CD1_1", "-0.0003"),     FitsCard("CD2_2", "0.0003")};
    WriteFile("sky.fits", Bytes(EncodeFitsImage(FitsFrame(16, 6, 4, wcs))));
    WriteFile("flat.fits", Bytes(EncodeFitsImage(FitsFrame(-32, 6, 4))));
    WriteFile("stars.bmp", Bytes(EncodeBmp(Pattern(6, 4))));
    const std::string reference = "x 2  y 1  値 1  赤経 05h 34m 31.94s  赤緯 +22° 00′ 52.2″";

    TChild* sky = Opened("sky.fits");
    MoveOver(sky, {1, 3});
    EXPECT_EQ(Text(), reference);
    frame->Button1Click(); // 200 %: each pixel covers 2 x 2 points
    ASSERT_EQ(sky->Image->size(), QSize(12, 8));
    MoveOver(sky, {3, 7});
    EXPECT_EQ(Text(), reference);
    MoveOver(sky, {11, 0});
    EXPECT_TRUE(Text().starts_with("x 6  y 4  値 35  赤経 05h 34m 31.")) << Text();
    // Leaving the picture keeps the reading, to be copied from the speed bar.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(sky->Image, &leave);
    EXPECT_TRUE(Text().starts_with("x 6  y 4")) << Text();

    TChild* flat = Opened("flat.fits");
    MoveOver(flat, {0, 0});
    EXPECT_EQ(Text(), "x 1  y 4  値 30.25");
    // A picture that is no frame shows none; neither does a closed frame.
    MoveOver(Opened("stars.bmp"), {0, 0});
    EXPECT_EQ(Text(), "");
    MoveOver(flat, {0, 0});
    flat->Close();
    EXPECT_EQ(Text(), "");
}

TEST_F(Open, CancellingCreatesNoWindow) {
    frame->OpenButtonClick();
    frame->Open1Click();
    EXPECT_EQ(frame->MDIChildCount(), 0);
}

TEST_F(Open, AnEmptyFileOpensAsAnEmptyPictureThatZoomLeavesAlone) {
    WriteFile("empty.bmp", "");
    TChild* child = Opened("empty.bmp");
    EXPECT_EQ(child->DemX, "0");
    frame->Button1Click();
    frame->Button2Click();
    EXPECT_EQ(child->ZomN, "0");
    EXPECT_TRUE(prompts->errors.empty());
}

} // namespace
