#include "support/FrameFixture.h"

#include <QMdiArea>

namespace {

// What zoom touches in a document window and the frame.
struct ZoomState {
    QRect image;
    QSize client;
    bool autoSize;
    std::string zomN;
    QString zoomBox;
    bool operator==(const ZoomState&) const = default;
};

void PrintTo(const ZoomState& s, std::ostream* os) {
    PrintTo(s.image, os);
    *os << " client ";
    PrintTo(s.client, os);
    *os << (s.autoSize ? " auto" : " fixed") << " ZomN \"" << s.zomN << "\" box ";
    PrintTo(s.zoomBox, os);
}

class Zoom : public FrameFixture {
protected:
    // A window with a w x h picture and its zoom base recorded. The picture is
    // left at its designed place (0, 56), so that a fit shows as a move to the
    // origin.
    TChild* Filled(int w, int h) {
        TChild* child = NewChild();
        child->Image->SetGraphic(std::make_unique<TBitmap>(w, h));
        child->Image->resize(w, h);
        child->SetZoomBase();
        return child;
    }
    // Presses "+" and "-" in the order given.
    void Press(std::string_view keys) {
        for (char key : keys)
            (key == '+' ? frame->Button1 : frame->Button2)->click();
    }
    ZoomState State(const TChild* child) const {
        return {child->Image->geometry(), QSize(child->ClientWidth(), child->ClientHeight()),
                child->AutoSize(), child->ZomN, frame->Edit1->text()};
    }
    void Activate(TChild* child) { frame->ClientArea()->setActiveSubWindow(child->SubWindow()); }
};

TEST_F(Zoom, StepsSizeThePictureFromTheBaseAndFitOrSizeTheWindow) {
    const struct {
        QSize base;
        const char* keys;
        ZoomState after;
    } cases[] = {
        // Zoom in sizes the client area and leaves the picture where it is.
        {{768, 512}, "+", {{0, 56, 1536, 1024}, {1536, 1024}, false, "1", "200.0%"}},
        {{768, 512}, "+++", {{0, 56, 6144, 4096}, {6144, 4096}, false, "3", "800.0%"}},
        // Zoom out fits the window, which moves the picture to the origin.
        {{768, 512}, "-", {{0, 0, 384, 256}, {384, 256}, true, "-1", "50.0%"}},
        {{768, 512}, "+-", {{0, 0, 768, 512}, {768, 512}, true, "0", "100.0%"}},
        // Odd sides truncate, and every size comes from the base again.
        {{5, 3}, "-", {{0, 0, 2, 1}, {2, 1}, true, "-1", "50.0%"}},
        {{5, 3}, "-+", {{0, 0, 5, 3}, {5, 3}, false, "0", "100.0%"}},
    };
    for (const auto& c : cases) {
        TChild* child = Filled(c.base.width(), c.base.height());
        Press(c.keys);
        EXPECT_EQ(State(child), c.after)
            << c.base.width() << "x" << c.base.height() << " " << c.keys;
        EXPECT_EQ(child->ImageZm->size(), c.base);
    }
}

TEST_F(Zoom, RefusedStepsChangeNothingNotEvenTheZoomBox) {
    const struct {
        QSize base;
        const char* before;
        char refused;
    } cases[] = {
        {{768, 512}, "+++", '+'},                    // past 800 percent
        {{5, 3}, "-", '-'},                          // a side would become 0 pixels
        {{1, 1}, "", '-'},        {{0, 0}, "", '+'}, // an empty picture
        {{0, 0}, "", '-'},
    };
    for (const auto& c : cases) {
        TChild* child = Filled(c.base.width(), c.base.height());
        Press(c.before);
        frame->Edit1->setText(QStringLiteral("unchanged"));
        const ZoomState before = State(child);
        Press(std::string(1, c.refused));
        EXPECT_EQ(State(child), before)
            << c.base.width() << "x" << c.base.height() << " " << c.before << c.refused;
    }
}

TEST_F(Zoom, ActivationShowsTheWidthRatioAndLeavesTheStepAlone) {
    const struct {
        QSize base;
        const char* keys;
        const char* readout;
        const char* zomN;
    } cases[] = {
        {{768, 512}, "", "100.0%", "0"},
        {{768, 512}, "++", "400.0%", "2"},
        {{768, 512}, "+-", "100.0%", "0"},
        // 1 pixel of 3 is nearer a quarter than a half.
        {{3, 3}, "-", "25.0%", "-1"},
        // An empty picture has no ratio; nothing divides by its zero width.
        {{0, 0}, "", "100.0%", "0"},
    };
    for (const auto& c : cases) {
        TChild* child = Filled(c.base.width(), c.base.height());
        Press(c.keys);
        Filled(10, 10);
        frame->Edit1->clear();
        Activate(child);
        EXPECT_EQ(frame->Edit1->text(), QString(c.readout)) << c.base.width() << " " << c.keys;
        EXPECT_EQ(child->ZomN, c.zomN);
    }
}

TEST_F(Zoom, AStepGoesOnFromTheStoredStepNotFromTheActivationReadout) {
    TChild* child = Filled(3, 3);
    Press("-");
    Filled(10, 10);
    Activate(child);
    ASSERT_EQ(frame->Edit1->text(), QStringLiteral("25.0%"));
    Press("+");
    EXPECT_EQ(State(child), (ZoomState{{0, 0, 3, 3}, {3, 3}, false, "0", "100.0%"}));
}

TEST_F(Zoom, AStepThatIsNotANumberFailsBeforeAnythingChanges) {
    TChild* child = Filled(768, 512);
    child->ZomN = "x1";
    const ZoomState before = State(child);
    Press("+-");
    EXPECT_EQ(State(child), before);
    ASSERT_EQ(prompts->errors.size(), 2U);
    for (const auto& error : prompts->errors)
        EXPECT_TRUE(error.text.startsWith(QStringLiteral("'x1' は整数ではありません")))
            << error.text.toStdString();
}

TEST_F(Zoom, WithoutADocumentWindowNothingChanges) {
    frame->Edit1->setText(QStringLiteral("unchanged"));
    Press("+-");
    Filled(768, 512)->Close();
    frame->Edit1->setText(QStringLiteral("unchanged"));
    Press("+-");
    RunPostedReleases();
    Press("+-");
    EXPECT_EQ(frame->Edit1->text(), QStringLiteral("unchanged"));
    EXPECT_TRUE(prompts->errors.empty());
}

TEST_F(Zoom, TheZoomedPictureRepeatsOrDropsPixelsWithoutSmoothing) {
    // A 4 x 2 picture of columns black, white, black, white.
    TChild* child = NewChild();
    auto bitmap = std::make_unique<TBitmap>(4, 2);
    for (int y : {0, 1})
        for (int x : {1, 3})
            std::fill_n(bitmap->ScanLine(y) + 3 * x, 3, uint8_t{255});
    child->Image->SetGraphic(std::move(bitmap));
    child->Image->resize(4, 2);
    child->SetZoomBase();
    const auto columns = [&] {
        const QImage shown = child->Image->grab().toImage();
        std::string row;
        for (int x = 0; x < shown.width(); ++x)
            row += shown.pixel(x, 0) == qRgb(0, 0, 0)         ? 'b'
                   : shown.pixel(x, 0) == qRgb(255, 255, 255) ? 'w'
                                                              : '?';
        return row;
    };
    Press("+");
    EXPECT_EQ(columns(), "bbwwbbww");
    Press("--");
    EXPECT_EQ(columns(), "bb");
}

} // namespace
