#include "platform/qt/AutoSize.h"
#include "platform/qt/MdiForms.h"
#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <gtest/gtest.h>

namespace {

TEST(AutoSizeFit, MovesTheBoundingBoxToTheOriginAndTakesItsSize) {
    const struct {
        std::vector<QRect> controls;
        QPoint shift;
        QSize client;
    } cases[] = {
        {{QRect(0, 56, 768, 512)}, {0, -56}, {768, 512}},
        {{QRect(10, 20, 30, 40), QRect(50, 5, 10, 10)}, {-10, -5}, {50, 55}},
        {{QRect(-4, -2, 8, 4)}, {4, 2}, {8, 4}},
        {{QRect(7, 9, 0, 0), QRect(20, 30, 5, 5)}, {-7, -9}, {18, 26}}, // empty control counts
    };
    for (const auto& c : cases) {
        const auto fit = FitToControls(c.controls);
        ASSERT_TRUE(fit);
        EXPECT_EQ(fit->shift, c.shift);
        EXPECT_EQ(fit->clientSize, c.client);
    }
    EXPECT_FALSE(FitToControls({}));
}

class Frame : public TMdiFrame {};
class Doc : public TMdiChildForm {
public:
    explicit Doc(TMdiFrame& frame) : TMdiChildForm(frame), picture(new QWidget(Canvas())) {
        hidden = new QWidget(Canvas());
        hidden->setGeometry(0, 0, 65, 49);
        hidden->hide();
        picture->setGeometry(0, 56, 300, 200);
        Show();
    }
    QWidget* picture;
    QWidget* hidden;
};

TEST(MdiChildAutoSize, FitsTheVisibleControlsAndFollowsTheirChanges) {
    Frame frame;
    frame.resize(1200, 900);
    frame.show();
    Doc doc(frame);
    doc.SetAutoSize(true);
    EXPECT_EQ(doc.picture->pos(), QPoint(0, 0));
    EXPECT_EQ(QSize(doc.ClientWidth(), doc.ClientHeight()), QSize(300, 200));
    doc.picture->resize(400, 100);
    EXPECT_EQ(QSize(doc.ClientWidth(), doc.ClientHeight()), QSize(400, 100));
    // A resize by anybody else is replaced by the fitted size.
    doc.SubWindow()->resize(100, 100);
    EXPECT_EQ(doc.size(), QSize(400, 100));

    doc.SetAutoSize(false);
    doc.SetClientWidth(250);
    doc.SetClientHeight(150);
    EXPECT_EQ(doc.size(), QSize(250, 150));
    EXPECT_EQ(doc.picture->size(), QSize(400, 100));
}

} // namespace
