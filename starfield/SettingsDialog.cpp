#include "SettingsDialog.h"

#include "platform/core/Numbers.h"
#include "platform/qt/Application.h"
#include "platform/qt/Fonts.h"
#include "platform/qt/GroupBox.h"
#include "platform/qt/Prompter.h"

#include <QKeyEvent>

#include <limits>

using Application::Connect;

namespace {

QLabel* MakeLabel(QWidget* parent, const QString& text, int left, int top) {
    auto* label = new QLabel(text, parent);
    label->move(left, top);
    // Labels take their text's size, so no glyph is ever clipped.
    label->adjustSize();
    return label;
}

QLineEdit* MakeEdit(QWidget* parent, const QString& text, QRect bounds) {
    auto* edit = new QLineEdit(text, parent);
    edit->setGeometry(bounds);
    edit->setTextMargins(0, 0, 0, 0);
    // No length limit: Qt's default cuts a text at 32767 characters.
    edit->setMaxLength(std::numeric_limits<int>::max());
    return edit;
}

QGroupBox* MakeGroup(QWidget* parent, const QString& title, QRect bounds) {
    auto* group = new TGroupBox(title, parent);
    group->setGeometry(bounds);
    return group;
}

} // namespace

TIMG::TIMG(QWidget* owner, SimulationState& state) : TForm(owner), state_(state) {
    setWindowTitle(QStringLiteral("設定"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setFont(Fonts::Designed(Fonts::PGothic, 12));
    resize(257, 371);

    Panel1 = new QFrame(this);
    Panel1->setGeometry(0, 0, 249, 337);
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Raised);
    BuildCamera();
    BuildOptics();
    BuildAtmosphere();
    BuildButtons();
    BuildStarCount();
    SetTabOrder();

    FitToControls();
    CentreOnScreen();
}

void TIMG::BuildCamera() {
    GroupBox1 = MakeGroup(Panel1, QStringLiteral("イメージャー"), {8, 8, 233, 105});
    Label1 = MakeLabel(GroupBox1, QStringLiteral("解像度"), 32, 28);
    Edit1 = MakeEdit(GroupBox1, QStringLiteral("768"), {96, 24, 41, 20});
    Label10 = MakeLabel(GroupBox1, QStringLiteral("x"), 152, 26);
    Edit2 = MakeEdit(GroupBox1, QStringLiteral("512"), {176, 24, 41, 20});
    Label2 = MakeLabel(GroupBox1, QStringLiteral("画素サイズ"), 24, 52);
    Edit3 = MakeEdit(GroupBox1, QStringLiteral("9"), {96, 48, 33, 20});
    Label6 = MakeLabel(GroupBox1, QStringLiteral("μm"), 136, 56);
    Label13 = MakeLabel(GroupBox1, QStringLiteral("ビニング"), 32, 76);
    ComboBox1 = new QComboBox(GroupBox1);
    ComboBox1->setGeometry(96, 72, 57, 20);
    ComboBox1->addItems({QStringLiteral("1x1"), QStringLiteral("2x2"), QStringLiteral("3x3"),
                         QStringLiteral("4x4")});
    // Only the user's choices change the binning; setting the selection from
    // the program does not.
    Connect(ComboBox1, &QComboBox::activated, [this] { ComboBox1Change(); });
}

void TIMG::BuildOptics() {
    GroupBox2 = MakeGroup(Panel1, QStringLiteral("光学系"), {8, 112, 233, 89});
    Label3 = MakeLabel(GroupBox2, QStringLiteral("口径"), 32, 28);
    Edit4 = MakeEdit(GroupBox2, QStringLiteral("200"), {96, 24, 41, 20});
    Label8 = MakeLabel(GroupBox2, QStringLiteral("mm"), 144, 32);
    Label4 = MakeLabel(GroupBox2, QStringLiteral("焦点距離"), 24, 52);
    Edit5 = MakeEdit(GroupBox2, QStringLiteral("2000"), {96, 48, 41, 20});
    Label7 = MakeLabel(GroupBox2, QStringLiteral("mm"), 144, 56);
}

void TIMG::BuildAtmosphere() {
    GroupBox3 = MakeGroup(Panel1, QStringLiteral("大気状態"), {8, 200, 233, 49});
    Label5 = MakeLabel(GroupBox3, QStringLiteral("シーイング"), 24, 20);
    Edit6 = MakeEdit(GroupBox3, QStringLiteral("2"), {96, 16, 33, 20});
    Label9 = MakeLabel(GroupBox3, QStringLiteral("秒角"), 144, 21);
}

void TIMG::BuildStarCount() {
    GroupBox4 = MakeGroup(Panel1, QStringLiteral("星の数"), {8, 248, 233, 49});
    Label11 = MakeLabel(GroupBox4, QStringLiteral("密度"), 40, 20);
    Edit7 = MakeEdit(GroupBox4, QStringLiteral("1000"), {96, 16, 41, 20});
    Label12 = MakeLabel(GroupBox4, QStringLiteral("個/M pixel"), 152, 21);
}

void TIMG::BuildButtons() {
    Button1 = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), Panel1);
    Button1->setGeometry(48, 304, 65, 25);
    Button1->setFont(Fonts::ForHalfwidthKatakana(font()));
    Button2 = new QPushButton(QStringLiteral("画像作成"), Panel1);
    Button2->setGeometry(144, 304, 65, 25);
    // Neither button is the default or the cancel button: Enter and Esc press neither.
    for (QPushButton* b : {Button1, Button2}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    Connect(Button1, &QPushButton::clicked, [this] { Button1Click(); });
    Connect(Button2, &QPushButton::clicked, [this] { Button2Click(); });
}

// The star-density box comes after the buttons.
void TIMG::SetTabOrder() {
    QWidget* order[] = {Edit1, Edit2, Edit3,   ComboBox1, Edit4,
                        Edit5, Edit6, Button1, Button2,   Edit7};
    for (size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void TIMG::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        return;
    default:
        TForm::keyPressEvent(event);
    }
}

void TIMG::Button1Click() {
    state_.CreateRequested = 0;
    close();
}

void TIMG::Button2Click() {
    state_.CreateRequested = 1;
    close();
}

void TIMG::ComboBox1Change() {
    state_.BinningFactor = ComboBox1->currentIndex() + 1;
}

void TIMG::Open() {
    if (state_.StoredSettings[KeyX] != 0 && state_.SettingsPending == 1)
        Prefill();
    Prompts().ShowModal(*this);
}

std::array<QLineEdit*, kTextCount> TIMG::TextFields() const {
    return {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7};
}

void TIMG::Prefill() {
    const SimulationTexts stored = StoredTexts(state_.StoredSettings);
    const std::array<QLineEdit*, kTextCount> fields = TextFields();
    // A text longer than its field shows its start ("9.1234567" as "9.12",
    // not "4567"), as the zoom box does.
    for (size_t key = KeyX; key < kTextCount; ++key) {
        fields[key]->setText(QString::fromStdString(stored[key]));
        fields[key]->setCursorPosition(0);
    }
    // An index outside the list (a stored B below 0 or above 4) selects nothing.
    const int32_t index = checked::Trunc(state_.StoredSettings[KeyB] - 1.0L);
    ComboBox1->setCurrentIndex(index >= 0 && index < ComboBox1->count() ? index : -1);
}

SimulationTexts TIMG::FieldTexts() const {
    SimulationTexts texts;
    const std::array<QLineEdit*, kTextCount> fields = TextFields();
    for (size_t key = KeyX; key < kTextCount; ++key)
        texts[key] = fields[key]->text().toStdString();
    return texts;
}
