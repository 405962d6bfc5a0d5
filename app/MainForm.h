// TMainForm, the frame: a multiple-document window captioned "KALVIR" with the
// speed bar and the menus from which every command is reached.
#pragma once

#include "camera/CameraCommand.h"
#include "document/DocumentFrame.h"
#include "platform/qt/FileDialogs.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <memory>

class TMainForm : public TDocumentFrame {
    Q_OBJECT
public:
    TMainForm();

    void SetZoomText(const QString& text) override;
    void SetReadoutText(const QString& text) override;

    TOpenDialog OpenDialog;
    TSaveDialog SaveDialog;
    // Menus.
    QMenu* File1;
    QAction* Open1;
    QAction* P1;
    QAction* Save1;
    QAction* Exit1;
    QMenu* S1;
    QAction* S2;
    QAction* Camera1;
    QAction* Stretch1;
    QMenu* Window1;
    QAction* C1;
    QAction* L1;
    QAction* V1;
    // The speed bar and its controls.
    QWidget* SpeedBar;
    QFrame* Bevel1;
    QToolButton* OpenButton;
    QToolButton* SaveButton;
    QPushButton* Button1;
    QPushButton* Button2;
    QLineEdit* Edit1;
    QPushButton* Button5;
    QLabel* Label3;
    QPushButton* CameraButton;
    QLabel* Readout;
    // The physical camera dialog, made when it is first used, and its state.
    std::unique_ptr<TCameraDialog> CameraDialog;
    CameraState Camera;

    // Commands.
    void OpenButtonClick();
    void Open1Click();
    void SaveButtonClick();
    void Save1Click();
    void Button1Click();
    void Button2Click();
    void Button5Click();
    void CameraButtonClick();
    void Stretch1Click();
    void C1Click();
    void L1Click();
    void V1Click();

protected:
    void FormClose() override;

private:
    void BuildMenus();
    void BuildSpeedBar();
    void PlaceOnWorkArea();
    void ReadSettingsFile();
};
