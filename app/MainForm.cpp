#include "MainForm.h"

#include "Process.h"
#include "Version.h"

#include "camera/CameraCommand.h"
#include "display/StretchCommand.h"
#include "document/Child.h"
#include "imagefiles/OpenCommand.h"
#include "imagefiles/SaveCommand.h"
#include "platform/qt/Application.h"
#include "platform/qt/Fonts.h"
#include "platform/qt/Screen.h"
#include "starfield/SettingsDialog.h"
#include "starfield/StarCommand.h"
#include "zoom/ZoomCommands.h"

#include <QMdiArea>
#include <QMenuBar>
#include <QVBoxLayout>

#include <limits>

using Application::Connect;

namespace {
const QColor clGray(128, 128, 128);
}

TMainForm::TMainForm() {
    setWindowTitle(QStringLiteral("KALVIR"));
    setFont(Fonts::Designed(Fonts::SansSerif, 11));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, clGray);
    setPalette(palette);
    ClientArea()->setBackground(clGray);

    OpenDialog.Title = QStringLiteral("Open an Image for Viewing");
    OpenDialog.Filter = QStringLiteral(
        "ビットマップ(*.bmp)|*.bmp|JPEG(*.jpg)|*.jpg;*.jpeg| | |FITS(*.fits)|*.fits;*.fit;*.fts");
    SaveDialog.Title = QStringLiteral("Save an Image");
    SaveDialog.Filter =
        QStringLiteral("ビットマップ(*.bmp)|*.bmp|JPEG(*.jpg)|*.jpg;*.jpeg|FITS(*.fits)|*.fits");

    BuildMenus();
    BuildSpeedBar();
    PlaceOnWorkArea();
    ReadSettingsFile();
}

void TMainForm::BuildMenus() {
    QMenuBar* bar = menuBar();
    File1 = bar->addMenu(QStringLiteral("ファイル(&F)"));
    Open1 = File1->addAction(QStringLiteral("開く(&O)"));
    P1 = File1->addSeparator();
    Save1 = File1->addAction(QStringLiteral("保存(&S)"));
    Exit1 = File1->addAction(QStringLiteral("終了(&Q)"));
    S1 = bar->addMenu(QStringLiteral("画像設定(&S)"));
    S2 = S1->addAction(QStringLiteral("設定(&S)"));
    Camera1 = S1->addAction(QStringLiteral("物理カメラ(&P)..."));
    Stretch1 = S1->addAction(QStringLiteral("表示の調整(&D)..."));
    Window1 = bar->addMenu(QStringLiteral("ウィンドウ(&W)"));
    C1 = Window1->addAction(QStringLiteral("このウィンドウを閉じる(&C)"));
    L1 = Window1->addAction(QStringLiteral("すべてを閉じる(&L)"));
    V1 = bar->addAction(QStringLiteral("バージョン(&V)"));

    Connect(Open1, &QAction::triggered, [this] { Open1Click(); });
    Connect(Save1, &QAction::triggered, [this] { Save1Click(); });
    // File > Exit closes the frame exactly as its close box does.
    Connect(Exit1, &QAction::triggered, [this] { close(); });
    Connect(S2, &QAction::triggered, [this] { Button5Click(); });
    Connect(Camera1, &QAction::triggered, [this] { CameraButtonClick(); });
    Connect(Stretch1, &QAction::triggered, [this] { Stretch1Click(); });
    Connect(C1, &QAction::triggered, [this] { C1Click(); });
    Connect(L1, &QAction::triggered, [this] { L1Click(); });
    Connect(V1, &QAction::triggered, [this] { V1Click(); });
}

void TMainForm::BuildSpeedBar() {
    SpeedBar = new QWidget;
    SpeedBar->setFixedHeight(33);
    auto* layout = new QVBoxLayout(SpeedBar);
    layout->setContentsMargins(0, 0, 0, 0);
    Bevel1 = new QFrame(SpeedBar);
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setFixedHeight(2);
    layout->addWidget(Bevel1);
    layout->addStretch();

    auto speedButton = [this](const QString& picture, const QString& tooltip, QRect bounds) {
        auto* button = new QToolButton(SpeedBar);
        button->setGeometry(bounds);
        button->setAutoRaise(true);
        button->setIcon(QIcon(picture));
        button->setIconSize({20, 20});
        // A hint "Open|" shows its part before the bar as the tooltip.
        button->setToolTip(tooltip);
        button->setFocusPolicy(Qt::NoFocus);
        return button;
    };
    OpenButton = speedButton(QStringLiteral(":/open.png"), QStringLiteral("Open"), {7, 5, 23, 23});
    SaveButton = speedButton(QStringLiteral(":/save.png"), QStringLiteral("Save"), {30, 5, 24, 23});

    const QFont sign = Fonts::Designed(Fonts::SansSerif, 16);
    Button1 = new QPushButton(QStringLiteral("+"), SpeedBar);
    Button1->setGeometry(80, 7, 17, 19);
    Button1->setFont(sign);
    Button2 = new QPushButton(QStringLiteral("-"), SpeedBar);
    Button2->setGeometry(96, 7, 17, 19);
    Button2->setFont(sign);
    Edit1 = new QLineEdit(SpeedBar);
    Edit1->setGeometry(120, 6, 49, 21);
    Edit1->setMaxLength(std::numeric_limits<int>::max());
    Button5 = new QPushButton(QStringLiteral("★☆"), SpeedBar);
    Button5->setGeometry(200, 8, 41, 17);
    Button5->setFont(Fonts::Designed(Fonts::Gothic, 12));
    Label3 = new QLabel(QStringLiteral("(0,0)"), SpeedBar);
    Label3->setGeometry(272, 8, 21, 13);
    Label3->hide();
    for (QPushButton* b : {Button1, Button2, Button5})
        b->setAutoDefault(false);
    QWidget::setTabOrder(Button1, Button2);
    QWidget::setTabOrder(Button2, Edit1);
    QWidget::setTabOrder(Edit1, Button5);

    Connect(OpenButton, &QToolButton::clicked, [this] { OpenButtonClick(); });
    Connect(SaveButton, &QToolButton::clicked, [this] { SaveButtonClick(); });
    Connect(Button1, &QPushButton::clicked, [this] { Button1Click(); });
    Connect(Button2, &QPushButton::clicked, [this] { Button2Click(); });
    Connect(Button5, &QPushButton::clicked, [this] { Button5Click(); });
    // The physical camera after the existing controls, and the readout of a
    // FITS frame's pixel under the cursor after it.
    CameraButton = new QPushButton(QStringLiteral("CCD"), SpeedBar);
    CameraButton->setGeometry(300, 8, 41, 17);
    CameraButton->setFont(Fonts::Designed(Fonts::Gothic, 12));
    CameraButton->setFocusPolicy(Qt::NoFocus);
    CameraButton->setToolTip(QStringLiteral("物理カメラ"));
    Connect(CameraButton, &QPushButton::clicked, [this] { CameraButtonClick(); });
    Readout = new QLabel(SpeedBar);
    Readout->setGeometry(352, 6, 640, 21);
    Readout->setFont(Fonts::Designed(Fonts::PGothic, 12));
    // Selectable, so that a position can be copied (Ctrl+C) and pasted elsewhere.
    Readout->setTextInteractionFlags(Qt::TextSelectableByMouse);
    SetTopBar(SpeedBar);
}

// The frame covers the desktop work area as a normal window.
void TMainForm::PlaceOnWorkArea() {
    SetOuterBounds(Screen::WorkArea());
}

// A readout wider than the box ("1600.0%") shows its start.
void TMainForm::SetZoomText(const QString& text) {
    Edit1->setText(text);
    Edit1->setCursorPosition(0);
}

void TMainForm::OpenButtonClick() {
    OpenPictureCommand(*this, OpenDialog, OpenSize::PictureSize);
}
void TMainForm::Open1Click() {
    OpenPictureCommand(*this, OpenDialog, OpenSize::Designed);
}
void TMainForm::SaveButtonClick() {
    SavePictureCommand(*this, SaveDialog, SaveCaption::KeepAfterJpeg);
}
void TMainForm::Save1Click() {
    SavePictureCommand(*this, SaveDialog, SaveCaption::AlwaysRename);
}
void TMainForm::Button1Click() {
    ZoomInCommand(*this);
}
void TMainForm::Button2Click() {
    ZoomOutCommand(*this);
}
void TMainForm::Button5Click() {
    StarCommand(*this, *IMG, Simulation);
}

void TMainForm::CameraButtonClick() {
    if (!CameraDialog)
        CameraDialog = std::make_unique<TCameraDialog>(this);
    CameraCommand(*this, *CameraDialog, Camera, IMG->FieldTexts(), Simulation.BinningFactor);
}
void TMainForm::Stretch1Click() {
    StretchCommand(*this);
}

void TMainForm::SetReadoutText(const QString& text) {
    Readout->setText(text);
}

void TMainForm::C1Click() {
    if (TChild* child = ActiveChild())
        child->Close();
}

// Every document window is asked to close once. Their release is posted, so
// the count does not fall while this loop runs.
void TMainForm::L1Click() {
    for (int i = 0; i < MDIChildCount(); ++i)
        MDIChildren(i)->Close();
}

void TMainForm::V1Click() {
    Version->show();
    Version->raise();
    Version->activateWindow();
}

// The last simulation settings are read once at start-up, before the
// settings dialog exists, and offered by the dialog until the first star field.
void TMainForm::ReadSettingsFile() {
    Simulation.TakeSettingsFile(ReadSettingsFileAt(kSettingsFileName));
}

// A field that does not hold a number raises its conversion error here, which
// abandons the close: the frame stays open and the old file stays as it was.
void TMainForm::FormClose() {
    WriteSettingsFileAt(kSettingsFileName, IMG->FieldTexts(), Simulation.BinningFactor);
}
