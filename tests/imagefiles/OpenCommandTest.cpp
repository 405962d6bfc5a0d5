#include "support/PictureFixture.h"
#include "support/RawJpeg.h"

#include "platform/qt/Application.h"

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
    const struct {
        const char* name;
        std::string message;
    } cases[] = {
        {"my.pics/stars", "拡張子 . の画像形式は処理できません."},
        {"picture.png", "拡張子 .png の画像形式は処理できません."},
        {"missing.bmp", "ファイル " + Path("missing.bmp") + " は開けません."},
        {"x.bmp", "ファイル " + Path("x.bmp") + " は開けません."},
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
