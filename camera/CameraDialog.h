// The physical camera dialog "物理カメラ": the camera, the optics, the sky,
// the exposure and the stars, each field with its unit, and beside them what
// the setup gives (field of view, pixel scale, FWHM and its sampling, sky
// per pixel, the magnitudes that saturate and reach SNR 10 and 5), updated
// while the user types. 作成 checks every field; a bad one is reported by
// name with its range and the dialog stays open.
#pragma once

#include "CameraSetup.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <array>
#include <optional>

class TCameraDialog : public QDialog {
    Q_OBJECT
public:
    explicit TCameraDialog(QWidget* owner);

    std::array<QLineEdit*, kCameraFieldCount> Fields;
    QLabel* Planning;
    QPushButton* CreateButton;
    QPushButton* CancelButton;

    void SetTexts(const CameraTexts& texts);
    [[nodiscard]] CameraTexts Texts() const;
    // The settings of the fields when the dialog was closed by 作成.
    [[nodiscard]] const std::optional<SynthOptions>& Chosen() const { return chosen_; }

private:
    void UpdatePlanning();
    void CreateClick();

    std::optional<SynthOptions> chosen_;
};

// The planning numbers as the dialog shows them, one per line.
[[nodiscard]] QString PlanningText(const CameraPlanning& plan);
