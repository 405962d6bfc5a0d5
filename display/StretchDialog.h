// The stretch dialog "表示の調整": the curve, the black and white points, and
// the frame's histogram with both points marked. It converts and checks its
// fields when 適用 (apply) is pressed; a bad value is reported and the dialog
// stays open.
#pragma once

#include "platform/core/DisplayStretch.h"
#include "platform/core/FitsImage.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include <optional>

class HistogramView;

class TStretchDialog : public QDialog {
    Q_OBJECT
public:
    TStretchDialog(QWidget* owner, const FitsImage& image, const DisplayStretch& stretch);

    QComboBox* Curve;
    QLineEdit* Black;
    QLineEdit* White;
    QPushButton* AutoButton;
    QPushButton* ApplyButton;
    QPushButton* CancelButton;

    // The stretch chosen when the dialog was closed by 適用.
    [[nodiscard]] const std::optional<DisplayStretch>& Chosen() const { return chosen_; }

private:
    void Show(const DisplayStretch& stretch);
    void ApplyClick();

    const FitsImage& image_;
    HistogramView* histogram_;
    std::optional<DisplayStretch> chosen_;
};
