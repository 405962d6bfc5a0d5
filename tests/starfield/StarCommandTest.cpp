#include "simulation/kalvir/Synthesis.h"
#include "support/FrameFixture.h"

#include "platform/qt/Application.h"

namespace {

class Star : public FrameFixture {
protected:
    // The star command with the dialog answered by `act` on its fields.
    void Run(const std::function<void(TIMG&)>& act) {
        prompts->onModal = [&](QDialog& d) { act(static_cast<TIMG&>(d)); };
        Application::Guarded([this] { frame->Button5Click(); });
    }
    void Create() {
        Run([](TIMG& d) { d.Button2->click(); });
    }
    // The grey level shown at (x, y) of a document window's picture.
    static int Level(TChild* child, int x, int y) {
        return child->Image->Picture().Graphic()->ShownPixels()->Row(y)[3 * x + 2];
    }
};

TEST_F(Star, TheFirstPictureWithTheDefaultsShowsTheThirdStar) {
    Create();
    TChild* child = frame->ActiveChild();
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->Caption(), QStringLiteral("KALVIR-1"));
    EXPECT_EQ(QSize(child->ClientWidth(), child->ClientHeight()), QSize(768, 512));
    EXPECT_EQ(child->Image->geometry(), QRect(0, 0, 768, 512));
    EXPECT_EQ(child->DemX, "768");
    EXPECT_EQ(frame->Edit1->text(), QStringLiteral("100%"));
    EXPECT_EQ(Level(child, 150, 358), 255);
    EXPECT_EQ(Level(child, 0, 0), 30);
    EXPECT_EQ(Simulation.GeneratedImageCounter, 2);
    EXPECT_EQ(Simulation.CreateRequested, 0);
    EXPECT_EQ(Simulation.SettingsPending, 0);
}

TEST_F(Star, PicturesFollowTheGeneratorAcrossCommandsAndCaptionsHaveNoGaps) {
    // The same two pictures as two syntheses in a row from a fresh generator.
    Generator reference = SeededGenerator(1);
    std::vector<GreyPicture> expected;
    for (int i = 0; i < 2; ++i) {
        const SimulationTexts texts{"300", "200", "9", "200", "2000", "2", "3000"};
        expected.push_back(SynthesiseHere(texts, 1, reference).picture);
    }
    auto typeSettings = [](TIMG& d) {
        d.Edit1->setText("300");
        d.Edit2->setText("200");
        d.Edit7->setText("3000");
        d.Button2->click();
    };
    Run(typeSettings);
    Run([](TIMG& d) { d.Button1->click(); });                        // cancelled: no draws
    Run([](TIMG& d) { d.Edit5->setText("0"), d.Button2->click(); }); // failed: no draws
    Run([](TIMG& d) { d.Edit5->setText("2000"), d.Button2->click(); });
    ASSERT_EQ(frame->MDIChildCount(), 2);
    for (int i = 0; i < 2; ++i) {
        TChild* child = static_cast<TChild*>(frame->MDIChildren(i));
        EXPECT_EQ(child->Caption(), QStringLiteral("KALVIR-%1").arg(i + 1));
        for (int y = 0; y < 200; y += 7)
            for (int x = 0; x < 300; x += 3)
                ASSERT_EQ(Level(child, x, y), expected[static_cast<size_t>(i)].At(x, y));
    }
}

TEST_F(Star, RefusalsAndErrorsLeaveNoWindowAndTheStateAsTheRulesSay) {
    const struct {
        std::function<void(TIMG&)> act;
        const char* message; // shown by ShowMessage, or by the exception display
        bool isError;
        int createRequestedAfter;
    } cases[] = {
        {[](TIMG& d) { d.Edit1->setText("4001"), d.Button2->click(); },
         "一辺が4000ピクセルを超えて入力することはできません", false, 0},
        {[](TIMG& d) { d.Edit1->setText("0"), d.Button2->click(); }, nullptr, false, 0},
        {[](TIMG& d) { d.Edit2->setText("x"), d.Button1->click(); }, "'x' は整数ではありません.",
         true, 0},
        {[](TIMG& d) { d.Edit7->setText("m"), d.Edit4->setText("d"), d.Button2->click(); },
         "'m' は整数ではありません.", true, 1},
        {[](TIMG& d) { d.Edit4->setText("0"), d.Button2->click(); }, "0 による浮動小数点数除算.",
         true, 1},
    };
    for (const auto& c : cases) {
        FrameFixture::TearDown();
        Start();
        Run(c.act);
        EXPECT_EQ(frame->MDIChildCount(), 0);
        EXPECT_EQ(Simulation.CreateRequested, c.createRequestedAfter);
        EXPECT_EQ(Simulation.GeneratedImageCounter, 1);
        EXPECT_EQ(Simulation.SettingsPending, 1);
        EXPECT_EQ(Simulation.StarGenerator.State(), SeededGenerator(1).State());
        if (c.isError) {
            ASSERT_EQ(prompts->errors.size(), 1u);
            EXPECT_EQ(prompts->errors[0].text, QString::fromUtf8(c.message));
        } else {
            ASSERT_EQ(prompts->messages.size(), 1u);
            if (c.message) {
                EXPECT_EQ(prompts->messages[0], QString::fromUtf8(c.message));
            }
        }
        prompts->errors.clear();
        prompts->messages.clear();
    }
}

// A cancel answers the request: closing the dialog by its close box at the
// next star command must not start a synthesis nobody asked for.
TEST_F(Star, CancellingTheProgressLeavesNoWindowTakesNoDrawsAndEndsTheRequest) {
    prompts->cancelLongWork = true;
    Create();
    EXPECT_EQ(prompts->longWorkRuns, 1);
    EXPECT_EQ(frame->MDIChildCount(), 0);
    EXPECT_EQ(Simulation.StarGenerator.State(), SeededGenerator(1).State());
    EXPECT_EQ(Simulation.GeneratedImageCounter, 1);
    EXPECT_EQ(Simulation.SettingsPending, 1);
    EXPECT_EQ(Simulation.CreateRequested, 0);

    prompts->cancelLongWork = false;
    Run([](TIMG& d) { d.close(); });
    EXPECT_EQ(prompts->longWorkRuns, 1);
    EXPECT_EQ(frame->MDIChildCount(), 0);
}

} // namespace
