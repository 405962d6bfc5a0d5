#include "support/FrameFixture.h"

#include <QComboBox>
#include <QKeyEvent>

namespace {

using Dialog = FrameFixture;

struct Fields {
    std::vector<QString> texts;
    int binningIndex;
};

Fields Shown(const TIMG& dialog) {
    return {{dialog.Edit1->text(), dialog.Edit2->text(), dialog.Edit3->text(), dialog.Edit4->text(),
             dialog.Edit5->text(), dialog.Edit6->text(), dialog.Edit7->text()},
            dialog.ComboBox1->currentIndex()};
}

const std::vector<QString> kDefaults = {"768", "512", "9", "200", "2000", "2", "1000"};

TEST_F(Dialog, WithoutASettingsFileShowsTheDefaultsAndCancelChangesNothing) {
    prompts->onModal = [](QDialog& d) { static_cast<TIMG&>(d).Button1->click(); };
    IMG->Open();
    EXPECT_EQ(Shown(*IMG).texts, kDefaults);
    EXPECT_EQ(Shown(*IMG).binningIndex, 0);
    EXPECT_EQ(Simulation.CreateRequested, 0);
    EXPECT_EQ(Simulation.BinningFactor, 1);
}

TEST_F(Dialog, ButtonsSetCreateRequestedAndTheCloseBoxLeavesIt) {
    const struct {
        std::function<void(TIMG&)> act;
        int before;
        int after;
    } cases[] = {
        {[](TIMG& d) { d.Button2->click(); }, 0, 1},
        {[](TIMG& d) { d.Button1->click(); }, 1, 0},
        {[](TIMG& d) { d.close(); }, 1, 1},
        {[](TIMG& d) { d.close(); }, 0, 0},
    };
    for (const auto& c : cases) {
        Simulation.CreateRequested = c.before;
        prompts->onModal = [&](QDialog& d) { c.act(static_cast<TIMG&>(d)); };
        IMG->Open();
        EXPECT_EQ(Simulation.CreateRequested, c.after);
        EXPECT_FALSE(IMG->isVisible());
    }
}

TEST_F(Dialog, PrefillsFromTheSettingsFileWhileNoPictureWasMade) {
    const struct {
        const char* file;
        std::vector<QString> texts;
        int binningIndex;
        int32_t binningFactor;
    } cases[] = {
        {"X 1024\nY 1024\nP 6.8\nD 100\nF 500\nS 3\nM 200\nB 2\n",
         {"1024", "1024", "6.8", "100", "500", "3", "200"},
         1,
         2},
        {"X 768\n", {"768", "0", "0", "0", "0", "0", "0"}, -1, 0},
        {"X 768 Y 512 P 9.1234567 D 200 F 2000 S 2 M 1000 B 0",
         {"768", "512", "9.1234567", "200", "2000", "2", "1000"},
         -1,
         0},
        {"X 768 Y 512 P 9 D 200 F 2000 S 2 M 1000 B 0.5", kDefaults, 0, 0},
        {"X 768 Y 512 P 9 D 200 F 2000 S 2 M 1000 B 2.5", kDefaults, 1, 2},
        {"X 768 Y 512 P 9 D 200 F 2000 S 2 M 1000 B 5", kDefaults, -1, 5},
        {"X 768 Y 512 P 9 D 200 F 2000 S 2 M 1000 B -1", kDefaults, -1, -1},
        // A stored X of 0: no prefill at all.
        {"X 0 Y 99 P 9 D 200 F 2000 S 2 M 1000 B 3", kDefaults, 0, 3},
    };
    for (const auto& c : cases) {
        RestartWithSettingsFile(c.file);
        EXPECT_EQ(Simulation.BinningFactor, c.binningFactor) << c.file;
        IMG->Open();
        EXPECT_EQ(Shown(*IMG).texts, c.texts) << c.file;
        EXPECT_EQ(Shown(*IMG).binningIndex, c.binningIndex) << c.file;
        // Setting the selection from the program leaves the binning alone.
        EXPECT_EQ(Simulation.BinningFactor, c.binningFactor) << c.file;
    }
}

// "P 9.1234567" showed as "4567" in the 33-pixel field, read as 4567 µm.
TEST_F(Dialog, PrefilledFieldsShowTheStartOfTheirText) {
    RestartWithSettingsFile("X 768 Y 512 P 9.1234567 D 200 F 2000 S 1.2e-05 M 1000 B 1");
    IMG->Open();
    for (const QLineEdit* field : {IMG->Edit3, IMG->Edit6}) {
        ASSERT_GT(field->fontMetrics().horizontalAdvance(field->text()), field->width());
        EXPECT_EQ(field->cursorPosition(), 0) << field->text().toStdString();
    }
}

TEST_F(Dialog, TypedTextsGiveWayToThePrefillUntilTheFirstPicture) {
    RestartWithSettingsFile("X 1024\nY 1024\nP 6.8\nD 100\nF 500\nS 3\nM 200\nB 1\n");
    prompts->onModal = [](QDialog& d) {
        auto& dialog = static_cast<TIMG&>(d);
        dialog.Edit1->setText(QStringLiteral("640"));
        dialog.ComboBox1->setCurrentIndex(2);
        emit dialog.ComboBox1->activated(2); // the user picks "3x3"
        dialog.Button1->click();
    };
    IMG->Open();
    EXPECT_EQ(Simulation.BinningFactor, 3);
    prompts->onModal = nullptr;
    IMG->Open();
    EXPECT_EQ(IMG->Edit1->text(), QStringLiteral("1024"));
    EXPECT_EQ(IMG->ComboBox1->currentIndex(), 0);
    EXPECT_EQ(Simulation.BinningFactor, 3);

    Simulation.SettingsPending = 0; // a star field has been made
    IMG->Edit1->setText(QStringLiteral("640"));
    IMG->Open();
    EXPECT_EQ(IMG->Edit1->text(), QStringLiteral("640"));
}

TEST_F(Dialog, EnterAndEscapePressNeitherButton) {
    Simulation.CreateRequested = 1;
    IMG->show();
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(IMG, &press);
        EXPECT_TRUE(IMG->isVisible());
        EXPECT_EQ(Simulation.CreateRequested, 1);
    }
    IMG->hide();
}

TEST_F(Dialog, LaysOutThePanelAndTheFocusOrder) {
    EXPECT_EQ(IMG->size(), QSize(249, 337));
    EXPECT_EQ(IMG->windowTitle(), QStringLiteral("設定"));
    // The focus runs through the fields, then the buttons, then the density.
    QWidget* w = IMG->Edit1;
    std::vector<QWidget*> order;
    for (int i = 0; i < 10; ++i, w = w->nextInFocusChain()) {
        while (w->focusPolicy() == Qt::NoFocus)
            w = w->nextInFocusChain();
        order.push_back(w);
    }
    const std::vector<QWidget*> expected = {IMG->Edit1,   IMG->Edit2, IMG->Edit3, IMG->ComboBox1,
                                            IMG->Edit4,   IMG->Edit5, IMG->Edit6, IMG->Button1,
                                            IMG->Button2, IMG->Edit7};
    EXPECT_EQ(order, expected);
}

// The caption sits on the box's top line, so the designed places put every
// control below the line, inside the box; drawn above the line, the caption
// pushed the line down across the fields of the lower boxes.
TEST_F(Dialog, GroupBoxTopLinesRunAboveTheirControls) {
    for (QGroupBox* box : {IMG->GroupBox1, IMG->GroupBox2, IMG->GroupBox3, IMG->GroupBox4}) {
        const QImage drawn = box->grab().toImage();
        const QColor face = box->palette().color(QPalette::Window);
        // Right of the caption, the first row that is not the face is the line.
        const int x = drawn.width() - 12;
        int line = 0;
        while (line < drawn.height() && drawn.pixelColor(x, line) == face)
            ++line;
        ASSERT_LT(line, drawn.height()) << box->title().toStdString();
        for (const QWidget* control : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            EXPECT_GT(control->y(), line + 1) << box->title().toStdString();
    }
}

// Rows of the button's face, its border left out, that hold dark text.
int TextHeight(QPushButton* button) {
    const QImage face = button->grab().toImage();
    int top = face.height();
    int bottom = -1;
    for (int y = 3; y < face.height() - 3; ++y) {
        for (int x = 3; x < face.width() - 3; ++x) {
            if (qGray(face.pixel(x, y)) < 96) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return bottom - top + 1;
}

// "ｷｬﾝｾﾙ" in half-width katakana stands about as tall as "画像作成" beside it,
// not squashed to two thirds of its height.
TEST_F(Dialog, HalfwidthKatakanaCancelIsAsTallAsTheOtherCaption) {
    const int cancel = TextHeight(IMG->Button1);
    const int create = TextHeight(IMG->Button2);
    ASSERT_GT(create, 6);
    EXPECT_GE(cancel, create - 1);
}

// A pasted text longer than Qt's default limit of 32767 characters is kept
// whole in every field, and the zoom box takes any text as well.
TEST_F(Dialog, FieldsCutNoTextAt32767Characters) {
    const QString pasted = QString(40000, u'0') + QStringLiteral("768");
    QLineEdit* const fields[] = {IMG->Edit1, IMG->Edit2, IMG->Edit3, IMG->Edit4,
                                 IMG->Edit5, IMG->Edit6, IMG->Edit7, frame->Edit1};
    for (size_t i = 0; i < std::size(fields); ++i) {
        fields[i]->clear();
        fields[i]->insert(pasted);
        EXPECT_EQ(fields[i]->text(), pasted) << "field " << i;
    }
    EXPECT_EQ(IMG->FieldTexts().x, pasted.toStdString());
}

} // namespace
