#include "support/PictureFixture.h"

#include "platform/core/BmpReader.h"
#include "platform/qt/Application.h"

namespace {

using Save = PictureFixture;

const QString kQuestion = QStringLiteral("確認|ファイルがすでに存在しています。　上書きしますか？");

TEST_F(Save, NothingHappensWithoutADocumentWindow) {
    frame->SaveButtonClick();
    frame->Save1Click();
    EXPECT_TRUE(prompts->fileDialogs.empty());
}

TEST_F(Save, BmpKeepsTheOpenedFormatAndForcesTheExtension) {
    Dib palette(5, 3, 8);
    palette.SetPalette({{1, 2, 3}, {40, 50, 60}});
    palette.SetIndex(2, 1, 1);
    const std::vector<uint8_t> bytes = EncodeBmp(palette);
    WriteFile("in.bmp", Bytes(bytes));
    TChild* child = Opened("in.bmp");
    frame->Button1Click(); // zooming does not change what is saved
    Choose("out.jpg", 1);
    frame->SaveButtonClick();
    EXPECT_EQ(ReadFile("out.bmp"), Bytes(bytes));
    EXPECT_FALSE(std::filesystem::exists(Path("out.jpg")));
    EXPECT_EQ(child->Caption(), QStringLiteral("out.bmp"));
    EXPECT_EQ(prompts->fileDialogs.back().title, QStringLiteral("Save an Image"));
}

TEST_F(Save, JpegOfAJpegPictureIsItsOwnBytesAndOnlyTheMenuRenamesTheCaption) {
    const std::vector<uint8_t> jpeg = EncodeJpeg(Pattern(40, 30));
    WriteFile("sky.jpg", Bytes(jpeg));
    TChild* child = Opened("sky.jpg");
    Choose("copy", 2);
    frame->SaveButtonClick();
    EXPECT_EQ(ReadFile("copy.jpg"), Bytes(jpeg));
    EXPECT_EQ(child->Caption(), QStringLiteral("sky.jpg"));
    Choose("again.jpeg", 2);
    frame->Save1Click();
    EXPECT_EQ(ReadFile("again.jpg"), Bytes(jpeg));
    EXPECT_EQ(child->Caption(), QStringLiteral("again.jpg"));
    // As BMP: its decoded pixels, 24 bits.
    Choose("decoded.bmp", 1);
    frame->SaveButtonClick();
    const std::string file = ReadFile("decoded.bmp");
    const Dib decoded = ReadBmp(std::vector<uint8_t>(file.begin(), file.end()));
    EXPECT_EQ(decoded.BitsPerPixel(), 24);
    EXPECT_EQ(decoded.Width(), 40);
}

TEST_F(Save, AnExistingTargetIsReplacedOnlyAfterYes) {
    WriteFile("in.bmp", Bytes(EncodeBmp(Pattern(4, 4))));
    Opened("in.bmp");
    WriteFile("out.bmp", "old");
    Choose("out.bmp");
    frame->SaveButtonClick();
    EXPECT_EQ(ReadFile("out.bmp"), "old");
    ASSERT_EQ(prompts->questions.size(), 1u);
    EXPECT_EQ(prompts->questions[0], kQuestion);
    prompts->confirmAnswers = {true};
    Choose("out.bmp");
    frame->SaveButtonClick();
    EXPECT_EQ(ReadFile("out.bmp"), ReadFile("in.bmp"));
}

TEST_F(Save, AFileOfTheChosenNameTakesTheTargetNameBeforeTheQuestion) {
    WriteFile("in.bmp", Bytes(EncodeBmp(Pattern(4, 4))));
    Opened("in.bmp");
    WriteFile("photo.png", "png data");
    Choose("photo.png");
    frame->SaveButtonClick(); // No
    EXPECT_EQ(ReadFile("photo.bmp"), "png data");
    EXPECT_FALSE(std::filesystem::exists(Path("photo.png")));
    // With a target already there, nothing is renamed.
    WriteFile("a.jpg", "jpg data");
    WriteFile("a.bmp", "bmp data");
    Choose("a.jpg");
    frame->SaveButtonClick();
    EXPECT_EQ(ReadFile("a.jpg"), "jpg data");
    EXPECT_EQ(ReadFile("a.bmp"), "bmp data");
}

TEST_F(Save, FailuresLeaveTheFilesAndTheCaptionAsTheyWere) {
    TChild* empty = NewChild();
    Choose("nothing", 2);
    Application::Guarded([&] { frame->Save1Click(); });
    ASSERT_EQ(prompts->errors.size(), 1u);
    EXPECT_EQ(prompts->errors[0].text,
              QStringLiteral("nil を TJPEGImage に代入することはできません."));
    EXPECT_FALSE(std::filesystem::exists(Path("nothing.jpg")));
    // An empty window saved as BMP writes nothing but takes the name.
    Choose("nothing", 1);
    frame->Save1Click();
    EXPECT_FALSE(std::filesystem::exists(Path("nothing.bmp")));
    EXPECT_EQ(empty->Caption(), QStringLiteral("nothing.bmp"));

    WriteFile("in.bmp", Bytes(EncodeBmp(Pattern(4, 4))));
    TChild* child = Opened("in.bmp");
    WriteFile("locked.bmp", "keep");
    chmod(Path("locked.bmp").c_str(), 0444);
    prompts->confirmAnswers = {true};
    Choose("locked.bmp");
    Application::Guarded([&] { frame->SaveButtonClick(); });
    EXPECT_EQ(prompts->errors.back().text,
              QString::fromStdString("ファイル " + Path("locked.bmp") + " を作成できません."));
    EXPECT_EQ(ReadFile("locked.bmp"), "keep");
    EXPECT_EQ(child->Caption(), QStringLiteral("in.bmp"));
}

} // namespace
