// Document windows as the commands make them: where a new one goes, which
// one becomes active when one closes, and how they keep their sizes while
// maximised or minimised.
#include "support/PictureFixture.h"
#include "support/RawJpeg.h"

#include "platform/qt/Application.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>

#include <functional>

namespace {

class DocumentWindows : public PictureFixture {
protected:
    QRect Visible() const { return {QPoint(0, 0), frame->ClientArea()->viewport()->size()}; }
    // The client area as it stands, beside the size the window keeps for it.
    static QSize Client(const TChild* child) { return child->size(); }
    // Scroll bars with something to scroll (they are shown or hidden when
    // the event loop next runs).
    static bool Scrolls(const TChild* child) {
        return child->horizontalScrollBar()->maximum() > 0 ||
               child->verticalScrollBar()->maximum() > 0;
    }
    // Opens a file from the speed bar as the user does.
    TChild* Open(const char* name) {
        Choose(name);
        FromEventLoop([this] { Application::Guarded([this] { frame->OpenButtonClick(); }); });
        return frame->ActiveChild();
    }
    TChild* StarField(const char* width, const char* height) {
        prompts->onModal = [&](QDialog& d) {
            auto& dialog = static_cast<TIMG&>(d);
            dialog.Edit1->setText(width);
            dialog.Edit2->setText(height);
            dialog.Button2->click();
        };
        FromEventLoop([this] { Application::Guarded([this] { frame->Button5Click(); }); });
        return frame->ActiveChild();
    }
    void Press(std::string_view keys) {
        for (char key : keys)
            (key == '+' ? frame->Button1 : frame->Button2)->click();
    }
};

// JPEG windows stayed where they stood while their picture was decoded
// behind the progress dialog, before they had their size: three at one
// place, a large one far down the client area.
TEST_F(DocumentWindows, EveryNewWindowTakesTheNextCascadePlaceWhateverMadeIt) {
    const int wide = Visible().width() - 20;
    WriteFile("small.bmp", Bytes(EncodeBmp(Pattern(300, 200))));
    WriteFile("small.jpg", Bytes(EncodeJpeg(Pattern(300, 200))));
    WriteFile("wide.jpg", Bytes(EncodeJpeg(Pattern(wide, 100))));
    WriteFile("bad.jpg", "not a JPEG");
    const struct {
        const char* what;
        std::function<TChild*()> make;
        int steps;
    } cases[] = {
        {"bitmap", [this] { return Open("small.bmp"); }, 0},
        {"JPEG", [this] { return Open("small.jpg"); }, 1},
        {"JPEG again", [this] { return Open("small.jpg"); }, 2},
        {"failed open", [this] { return Open("bad.jpg"); }, 3},
        {"star field", [this] { return StarField("300", "200"); }, 4},
        {"JPEG too wide for the next place", [this] { return Open("wide.jpg"); }, 0},
        {"JPEG after it", [this] { return Open("small.jpg"); }, 1},
    };
    int step = 0;
    for (const auto& c : cases) {
        TChild* child = c.make();
        ASSERT_NE(child, nullptr) << c.what;
        if (step == 0)
            step = child->y(); // the title bar and the frame above the client
        EXPECT_EQ(child->SubWindow()->pos(), QPoint(step, step) * c.steps) << c.what;
        EXPECT_TRUE(Visible().contains(child->SubWindow()->geometry())) << c.what;
    }
    EXPECT_GT(step, 0);
}

// Closing the newest of three windows activated the oldest and brought it in
// front of the middle one.
TEST_F(DocumentWindows, ClosingTheActiveWindowActivatesTheOneBeneathIt) {
    const struct {
        int active;
        int next;
        std::vector<int> stacking; // bottom to top, after the close
    } cases[] = {
        {2, 1, {0, 1}}, // the newest, on top as it was opened
        {0, 2, {1, 2}}, // the oldest, brought to the front
        {1, 2, {0, 2}},
    };
    for (const auto& c : cases) {
        std::vector<TChild*> windows{NewChild(), NewChild(), NewChild()};
        frame->ClientArea()->setActiveSubWindow(windows[c.active]->SubWindow());
        windows[c.active]->Close();
        EXPECT_EQ(frame->ActiveChild(), windows[c.next]) << c.active;
        std::vector<QMdiSubWindow*> expected;
        for (int i : c.stacking)
            expected.push_back(windows[i]->SubWindow());
        EXPECT_EQ(frame->ClientArea()->subWindowList(QMdiArea::StackingOrder).toVector(),
                  QVector<QMdiSubWindow*>(expected.begin(), expected.end()))
            << c.active;
        frame->L1Click();
        RunPostedReleases();
    }
}

// With a window maximised, a new picture showed unframed at its own size
// with pieces of the old window around it, and Restore gave a window of the
// size it had before it had its picture, with scroll bars.
TEST_F(DocumentWindows, ANewWindowOpensMaximisedWhenTheActiveOneIsAndRestoresToItsPicture) {
    WriteFile("picture.bmp", Bytes(EncodeBmp(Pattern(300, 200))));
    WriteFile("picture.jpg", Bytes(EncodeJpeg(Pattern(300, 200))));
    Open("picture.bmp")->SubWindow()->showMaximized();
    const struct {
        const char* what;
        std::function<TChild*()> make;
    } cases[] = {
        {"bitmap", [this] { return Open("picture.bmp"); }},
        {"JPEG", [this] { return Open("picture.jpg"); }},
        {"star field", [this] { return StarField("300", "200"); }},
    };
    for (const auto& c : cases) {
        TChild* child = c.make();
        QMdiSubWindow* window = child->SubWindow();
        EXPECT_TRUE(window->isMaximized()) << c.what;
        EXPECT_EQ(window->geometry(), Visible()) << c.what;
        EXPECT_EQ(Client(child), Visible().size()) << c.what;
        EXPECT_EQ(child->Image->geometry(), QRect(0, 0, 300, 200)) << c.what;
        window->showNormal();
        EXPECT_EQ(Client(child), QSize(300, 200)) << c.what;
        EXPECT_FALSE(Scrolls(child)) << c.what;
        EXPECT_TRUE(Visible().contains(window->geometry())) << c.what;
        window->showMaximized();
    }
}

// "+" on a maximised window showed the zoomed picture unframed while the
// window still counted as maximised; on a minimised window it stretched the
// bar and moved it. Either way Restore gave the old client size with scroll
// bars over the zoomed picture.
TEST_F(DocumentWindows, ZoomOnAMaximisedOrMinimisedWindowSizesTheRestoredWindow) {
    WriteFile("picture.bmp", Bytes(EncodeBmp(Pattern(300, 200))));
    const struct {
        Qt::WindowState state;
        const char* keys;
        QSize zoomed;
        const char* readout;
    } cases[] = {
        {Qt::WindowMaximized, "+", {600, 400}, "200.0%"},
        {Qt::WindowMaximized, "-", {150, 100}, "50.0%"},
        {Qt::WindowMinimized, "+", {600, 400}, "200.0%"},
        {Qt::WindowMinimized, "+-", {300, 200}, "100.0%"},
    };
    for (const auto& c : cases) {
        TChild* child = Open("picture.bmp");
        QMdiSubWindow* window = child->SubWindow();
        const QPoint normalPlace = window->pos();
        window->setWindowState(c.state);
        const QRect bounds = window->geometry();
        Press(c.keys);
        EXPECT_EQ(window->windowState() & c.state, c.state) << c.keys;
        EXPECT_EQ(window->geometry(), bounds) << c.keys;
        EXPECT_EQ(child->Image->geometry(), QRect(QPoint(0, 0), c.zoomed)) << c.keys;
        EXPECT_EQ(frame->Edit1->text(), QString(c.readout)) << c.keys;
        window->showNormal();
        EXPECT_EQ(Client(child), c.zoomed) << c.keys;
        EXPECT_EQ(QSize(child->ClientWidth(), child->ClientHeight()), c.zoomed) << c.keys;
        EXPECT_FALSE(Scrolls(child)) << c.keys;
        EXPECT_EQ(window->pos(), normalPlace) << c.keys;
        frame->L1Click();
        RunPostedReleases();
    }
}

// A 1 x 1 picture made a sliver of a window with neither caption nor
// buttons; a 64 x 32 one lost its caption and its minimise button.
TEST_F(DocumentWindows, TinyPicturesKeepTheirTitleBarAndShowAtTheirOwnSize) {
    const int titleBarWidth = NewChild()->SubWindow()->minimumSizeHint().width();
    frame->L1Click();
    RunPostedReleases();
    WriteFile("one.bmp", Bytes(EncodeBmp(Pattern(1, 1))));
    WriteFile("small.bmp", Bytes(EncodeBmp(Pattern(64, 32))));
    WriteFile("odd.bmp", Bytes(EncodeBmp(Pattern(5, 3))));
    const struct {
        const char* name;
        const char* keys;
        QSize shown;
    } cases[] = {
        {"one.bmp", "", {1, 1}},
        {"small.bmp", "", {64, 32}},
        {"one.bmp", "+", {2, 2}}, // zoom in leaves the window's auto-size off
        {"odd.bmp", "-", {2, 1}},
    };
    for (const auto& c : cases) {
        TChild* child = Open(c.name);
        Press(c.keys);
        QMdiSubWindow* window = child->SubWindow();
        EXPECT_EQ(window->width(), titleBarWidth) << c.name << c.keys;
        EXPECT_EQ(Client(child), c.shown) << c.name << c.keys;
        EXPECT_EQ(child->Image->geometry(), QRect(QPoint(0, 0), c.shown)) << c.name << c.keys;
        // Right of the client the window shows the client's background.
        const QImage shot = window->grab().toImage();
        const QPoint strip = child->geometry().topRight() + QPoint(2, 0);
        EXPECT_EQ(shot.pixelColor(strip), child->Canvas()->palette().color(QPalette::Button))
            << c.name << c.keys;
    }
}

} // namespace
