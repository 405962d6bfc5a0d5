#include "support/FrameFixture.h"

#include "platform/Exceptions.h"
#include "platform/Screen.h"

#include <QMdiSubWindow>

namespace {

using Frame = FrameFixture;

TEST_F(Frame, StartsCaptionedOnTheWorkAreaWithAnEmptyZoomBox) {
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("KALVIR"));
    EXPECT_EQ(frame->pos(), Screen::WorkArea().topLeft());
    EXPECT_EQ(frame->Edit1->text(), QString());
    EXPECT_EQ(frame->MDIChildCount(), 0);
    EXPECT_FALSE(frame->Label3->isVisibleTo(frame));
    EXPECT_EQ(frame->OpenButton->toolTip(), QStringLiteral("Open"));
    EXPECT_EQ(frame->SaveButton->toolTip(), QStringLiteral("Save"));
}

TEST_F(Frame, CloseActiveClosesOnlyTheActiveWindowAndNothingWithoutOne) {
    frame->C1Click();
    EXPECT_EQ(frame->MDIChildCount(), 0);

    TChild* first = NewChild();
    NewChild();
    TChild* last = NewChild();
    EXPECT_EQ(frame->ActiveChild(), last);
    frame->C1Click();
    // The release is posted: the window goes when the loop next runs.
    EXPECT_EQ(frame->MDIChildCount(), 3);
    EXPECT_NE(frame->ActiveChild(), last);
    RunPostedReleases();
    EXPECT_EQ(frame->MDIChildCount(), 2);
    EXPECT_EQ(frame->MDIChildren(0), first);
}

TEST_F(Frame, CloseAllClosesEveryWindowOnceWhateverTheirNumber) {
    for (int count : {0, 1, 4}) {
        for (int i = 0; i < count; ++i)
            NewChild();
        frame->L1Click();
        RunPostedReleases();
        EXPECT_EQ(frame->MDIChildCount(), 0) << count;
        EXPECT_EQ(frame->ActiveChild(), nullptr);
    }
}

TEST_F(Frame, VersionDialogIsOneInstanceCentredOnceAndReopensWhereItWas) {
    const QPoint centred = Screen::CentredOrigin(Version->size());
    EXPECT_EQ(Version->pos(), centred);
    frame->V1Click();
    frame->V1Click();
    EXPECT_TRUE(Version->isVisible());
    EXPECT_EQ(frame->findChildren<TVersion*>().size(), 1);
    Version->Button1->click();
    EXPECT_FALSE(Version->isVisible());
    Version->move(10, 20);
    frame->V1Click();
    EXPECT_TRUE(Version->isVisible());
    EXPECT_EQ(Version->pos(), QPoint(10, 20));
}

TEST_F(Frame, NewDocumentWindowIsCaptionedChildAndHasTheDesignedPicture) {
    TChild* child = NewChild();
    EXPECT_EQ(child->Caption(), QStringLiteral("Child"));
    EXPECT_EQ(child->Image->geometry(), QRect(0, 56, 768, 512));
    EXPECT_TRUE(child->Image->Stretch());
    EXPECT_FALSE(child->ImageZm->isVisibleTo(child));
    EXPECT_TRUE(child->ZomN.empty());
}

TEST_F(Frame, SetZoomBaseRecordsTheBaseAndShowsOneHundredPercent) {
    TChild* child = NewChild();
    child->Image->setGeometry(0, 0, 300, 200);
    child->Image->SetGraphic(std::make_unique<TBitmap>(300, 200));
    child->SetZoomBase();
    EXPECT_EQ(child->DemX, "300");
    EXPECT_EQ(child->DemY, "200");
    EXPECT_EQ(child->ColN, "3");
    EXPECT_EQ(child->ZomN, "0");
    EXPECT_EQ(child->ImageZm->size(), QSize(300, 200));
    EXPECT_EQ(child->ImageZm->Picture().Width(), 300);
    EXPECT_NE(child->ImageZm->Picture().Graphic(), child->Image->Picture().Graphic());
    EXPECT_EQ(frame->Edit1->text(), QStringLiteral("100%"));
}

} // namespace

namespace {

using Shutdown = FrameFixture;

const char* const kDefaultFile =
    "X 768\r\nY 512\r\nP 9\r\nD 200\r\nF 2000\r\nS 2\r\nM 1000\r\nB 1\r\n";

TEST_F(Shutdown, ClosingWritesTheDialogsTextsAndEndsWithDocumentWindowsOpen) {
    NewChild();
    NewChild();
    EXPECT_TRUE(frame->close());
    EXPECT_EQ(ReadFile("KALVIR.log"), kDefaultFile);
    EXPECT_EQ(ReadFile("KALVIR.log").size(), 52u);
    EXPECT_TRUE(prompts->questions.empty());
}

TEST_F(Shutdown, ExitInTheFileMenuClosesLikeTheCloseBox) {
    frame->Exit1->trigger();
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(ReadFile("KALVIR.log"), kDefaultFile);
}

TEST_F(Shutdown, AFieldThatIsNotANumberKeepsTheFrameOpenAndTheOldFile) {
    RestartWithSettingsFile("X 1024\nY 1024\nP 6.8\nD 100\nF 500\nS 3\nM 200\nB 2\n");
    IMG->Edit3->setText(QStringLiteral("abc"));
    EXPECT_FALSE(frame->close());
    EXPECT_TRUE(frame->isVisible());
    ASSERT_EQ(prompts->errors.size(), 1u);
    EXPECT_EQ(prompts->errors[0].text, QStringLiteral("'abc' は浮動小数点数ではありません."));
    EXPECT_EQ(ReadFile("KALVIR.log"), "X 1024\nY 1024\nP 6.8\nD 100\nF 500\nS 3\nM 200\nB 2\n");
    // Corrected, the next close goes through.
    IMG->Edit3->setText(QStringLiteral("9"));
    EXPECT_TRUE(frame->close());
    EXPECT_EQ(ReadFile("KALVIR.log"),
              "X 768\r\nY 512\r\nP 9\r\nD 200\r\nF 2000\r\nS 2\r\nM 1000\r\nB 2\r\n");
}

} // namespace
