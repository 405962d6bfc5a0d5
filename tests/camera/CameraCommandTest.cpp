// The physical camera command on the frame: the frame it makes is the file
// kalvir-synth writes for the same settings, the settings it remembers, and
// a bad field reported with the dialog left open.
#include "support/FrameFixture.h"
#include "support/Subprocess.h"

#include "camera/CameraCommand.h"
#include "platform/qt/FitsFrame.h"

#include <QPushButton>

namespace {

class CameraCommandTest : public FrameFixture {
protected:
    // Sets the fields named by their option, then presses 作成.
    void Create(const std::map<std::string, std::string>& fields) {
        prompts->onModal = [fields](QDialog& dialog) {
            auto& camera = dynamic_cast<TCameraDialog&>(dialog);
            for (size_t i = 0; i < kCameraFieldCount; ++i)
                if (fields.count(kCameraFields[i].option))
                    camera.Fields[i]->setText(
                        QString::fromStdString(fields.at(kCameraFields[i].option)));
            camera.CreateButton->click();
        };
        FromEventLoop([this] { frame->CameraButtonClick(); });
    }
};

TEST_F(CameraCommandTest, SavedFrameIsTheFileKalvirSynthWritesAndTheSettingsAreRemembered) {
    IMG->Edit1->setText("300"); // the star command's resolution is shared
    Create({{"-Y", "200"}, {"--exposure", "30"}, {"--noise-seed", "7"}, {"--gain", "2"}});
    TChild* child = frame->ActiveChild();
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->Caption(), QStringLiteral("KALVIR-CCD-1"));
    const auto* shown = dynamic_cast<const TFitsFrame*>(child->Image->Picture().Graphic());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->Width(), 300);
    EXPECT_TRUE(shown->Wcs());

    prompts->files.push_back(FileChoice{"frame", 3});
    FromEventLoop([this] { frame->Save1Click(); });
    std::vector<std::string> synth = {KALVIR_SYNTH};
    const CameraTexts texts = frame->CameraDialog->Texts();
    for (const std::string& arg : CameraArguments(texts))
        synth.push_back(arg);
    synth.insert(synth.end(), {"-o", "synth.fits"});
    ASSERT_EQ(
        support::RunCommand(synth, support::CurrentEnvironment(), std::chrono::seconds(60)).status,
        0);
    EXPECT_EQ(ReadFile("frame.fits"), ReadFile("synth.fits"));
    EXPECT_EQ(child->Caption(), QStringLiteral("frame.fits"));

    // The camera's own fields come back from KALVIRCAM.log in a new run;
    // the shared ones from the star command's dialog.
    const std::string remembered = ReadFile("KALVIRCAM.log");
    EXPECT_NE(remembered.find("--gain 2\r\n"), std::string::npos);
    EXPECT_EQ(remembered.find("-X"), std::string::npos);
    Stop();
    Start();
    prompts->onModal = nullptr;
    FromEventLoop([this] { frame->CameraButtonClick(); });
    EXPECT_EQ(frame->CameraDialog->Texts()[4], "2");
    EXPECT_EQ(frame->CameraDialog->Texts()[0], "768");
}

TEST_F(CameraCommandTest, ABadFieldIsNamedAndTheDialogStaysOpen) {
    bool stayedOpen = false;
    prompts->onModal = [&](QDialog& dialog) {
        auto& camera = dynamic_cast<TCameraDialog&>(dialog);
        camera.Fields[4]->setText("abc"); // the gain
        camera.CreateButton->click();
        stayedOpen = camera.result() != QDialog::Accepted;
    };
    FromEventLoop([this] { frame->CameraButtonClick(); });
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(prompts->messages.size(), 1u);
    EXPECT_TRUE(prompts->messages[0].startsWith(QStringLiteral("「ゲイン」の値が正しくありません")))
        << prompts->messages[0].toStdString();
    EXPECT_EQ(frame->ActiveChild(), nullptr);
}

TEST_F(CameraCommandTest, CancellingTheFrameOpensNoWindow) {
    prompts->cancelLongWork = true;
    Create({{"-X", "200"}, {"-Y", "200"}});
    EXPECT_EQ(frame->ActiveChild(), nullptr);
    EXPECT_EQ(prompts->longWorkRuns, 1);
}

} // namespace
