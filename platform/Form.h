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
    // Places the window's top-left corner so that it is centred on the
    // primary screen; done once, the window keeps its place afterwards.
    void CentreOnScreen();
};
