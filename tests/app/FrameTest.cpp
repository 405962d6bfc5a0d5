#include "support/FrameFixture.h"

#include "platform/core/Exceptions.h"
#include "platform/qt/Screen.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <functional>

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

TEST_F(Frame, VersionDialogIsOneInstanceAndReopensWhereItWas) {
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

// Both dialogs stand in the middle of the screen with their title bar and
// borders, not with their client area alone.
TEST_F(Frame, DialogsAreCentredByTheirOuterSizeNotTheirClientSize) {
    for (QDialog* dialog : {static_cast<QDialog*>(Version), static_cast<QDialog*>(IMG)}) {
        dialog->show();
        QCoreApplication::processEvents();
        const QSize outer = dialog->frameGeometry().size();
        ASSERT_NE(outer, dialog->size()) << "the platform draws no window frame";
        EXPECT_EQ(dialog->pos(), Screen::CentredOrigin(outer))
            << dialog->windowTitle().toStdString();
        dialog->hide();
    }
}

// Waits until the window system has made `window` the active window.
void Activate(QWidget* window) {
    window->activateWindow();
    for (int i = 0; i < 100 && QApplication::activeWindow() != window; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(QApplication::activeWindow(), window);
}

// FormActivate runs when the focus comes back to the frame from another
// window of the program, whether that window closes or stays open.
TEST_F(Frame, ZoomBoxIsRewrittenWhenTheFocusComesBackFromADialog) {
    TChild* child = NewChild();
    child->Image->setGeometry(0, 0, 100, 50);
    child->SetZoomBase();
    Activate(frame);
    const struct {
        const char* what;
        QDialog* dialog;
        std::function<void()> leave;
    } cases[] = {
        {"version OK", Version, [] { Version->Button1->click(); }},
        {"settings cancel", IMG, [] { IMG->Button1->click(); }},
        {"frame clicked", Version, [this] { Activate(frame); }},
    };
    for (const auto& c : cases) {
        frame->SetZoomText(QStringLiteral("100%"));
        c.dialog->show();
        Activate(c.dialog);
        c.leave();
        EXPECT_EQ(frame->Edit1->text(), QStringLiteral("100.0%")) << c.what;
        c.dialog->hide();
        Activate(frame);
    }
}

// The readout of a dialog that closes is written at once, so a command that
// goes on after the dialog writes the zoom box last.
TEST_F(Frame, ZoomBoxKeepsWhatACommandWroteAfterItsDialogClosed) {
    TChild* child = NewChild();
    child->Image->setGeometry(0, 0, 100, 50);
    child->SetZoomBase();
    Activate(frame);
    Version->show();
    Activate(Version);
    Version->Button1->click();
    frame->SetZoomText(QStringLiteral("100%"));
    Activate(frame);
    EXPECT_EQ(frame->Edit1->text(), QStringLiteral("100%"));
}

// "1600.0%" is wider than the 49-pixel box: it shows its start, not ".600.0%".
TEST_F(Frame, ZoomBoxShowsTheStartOfAReadoutTooWideForIt) {
    frame->Edit1->setFocus();
    frame->SetZoomText(QStringLiteral("1600.0%"));
    EXPECT_EQ(frame->Edit1->cursorPosition(), 0);
}

// New document windows cascade from the top-left corner of the client area,
// one title bar apart, and start there again when the next would not fit in
// the visible part; none lands across the right edge while space is left.
TEST_F(Frame, NewDocumentWindowsCascadeWithinTheVisibleClientArea) {
    const QSize visible = frame->ClientArea()->viewport()->size();
    auto open = [this](QSize client) {
        TChild* child = NewChild();
        child->SetClientWidth(client.width());
        child->SetClientHeight(client.height());
        return child->SubWindow()->pos();
    };
    EXPECT_EQ(open({100, 80}), QPoint(0, 0));
    const QPoint step = open({100, 80});
    ASSERT_GT(step.y(), 0);
    EXPECT_EQ(step.x(), step.y());
    const struct {
        const char* what;
        QSize client;
        QPoint at;
    } cases[] = {
        {"fits a step further", {100, 80}, 2 * step},
        {"too wide for the next step", {visible.width() - step.x(), 80}, {0, 0}},
        {"cascades from there", {100, 80}, step},
        {"too high for the next step", {100, visible.height() - step.y()}, {0, 0}},
        {"larger than the client area", visible * 2, {0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(open(c.client), c.at) << c.what;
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
