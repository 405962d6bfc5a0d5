// TIMG, the simulation settings dialog: the camera, optics, atmosphere and
// star density as texts of its fields, the binning in the process-wide
// BinningFactor. It converts nothing; the star command and the settings file
// read its texts. One instance, hidden between uses, keeping its texts.
#pragma once

#include "SimulationState.h"

#include "settings/SettingsFile.h"
#include "simulation/shared/SimulationTexts.h"

#include "platform/qt/Form.h"

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <array>

class TIMG : public TForm {
    Q_OBJECT
public:
    TIMG(QWidget* owner, SimulationState& state);

    QFrame* Panel1;
    QGroupBox* GroupBox1;
    QGroupBox* GroupBox2;
    QGroupBox* GroupBox3;
    QPushButton* Button1;
    QPushButton* Button2;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QLineEdit* Edit3;
    QLineEdit* Edit4;
    QLineEdit* Edit5;
    QLineEdit* Edit6;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label7;
    QLabel* Label8;
    QLabel* Label9;
    QLabel* Label10;
    QGroupBox* GroupBox4;
    QLabel* Label11;
    QLineEdit* Edit7;
    QLabel* Label12;
    QComboBox* ComboBox1;
    QLabel* Label13;

    void Button1Click();
    void Button2Click();
    void ComboBox1Change();

    // The first steps of the star command: refills the fields from the
    // settings file while no star field has been made and the stored X is
    // not 0, then shows the dialog modally until it closes.
    void Open();

    // The texts of the fields for X, Y, P, D, F, S and M, in UTF-8.
    [[nodiscard]] SimulationTexts FieldTexts() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Prefill();
    void BuildCamera();
    void BuildOptics();
    void BuildAtmosphere();
    void BuildStarCount();
    void BuildButtons();
    void SetTabOrder();
    // The fields of X, Y, P, D, F, S and M, by SettingsKey.
    [[nodiscard]] std::array<QLineEdit*, kTextCount> TextFields() const;

    SimulationState& state_;
};
