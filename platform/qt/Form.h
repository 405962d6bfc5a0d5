// A top-level form (a dialog window) built from absolutely placed controls.
#pragma once

#include <QDialog>

class TForm : public QDialog {
    Q_OBJECT
public:
    explicit TForm(QWidget* parent = nullptr);

    // Auto-size: the client area takes the extent of the visible controls
    // after their bounding box is moved to the origin; the size is then fixed.
    void FitToControls();
    // Centres the window on the primary screen by its outer size, title bar
    // and borders included. The window manager's frame is known only once
    // the window exists, so the rule is applied again when the window is
    // first shown, before it is mapped: it appears in its place without a
    // jump. Afterwards the window keeps its place, wherever the user leaves it.
    void CentreOnScreen();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void MoveToCentre(QMargins frame);

    bool centring_ = false;
};
