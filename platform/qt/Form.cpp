#include "Form.h"

#include "AutoSize.h"
#include "FrameExtents.h"
#include "Screen.h"

TForm::TForm(QWidget* parent) : QDialog(parent) {
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

void TForm::FitToControls() {
    std::vector<QRect> bounds;
    std::vector<QWidget*> controls;
    for (QObject* object : children()) {
        auto* control = qobject_cast<QWidget*>(object);
        if (control && !control->isHidden() && !control->isWindow()) {
            controls.push_back(control);
            bounds.push_back(control->geometry());
        }
    }
    if (const auto fit = ::FitToControls(bounds)) {
        for (QWidget* control : controls)
            control->move(control->pos() + fit->shift);
        setFixedSize(fit->clientSize);
    }
}

void TForm::CentreOnScreen() {
    centring_ = true;
    MoveToCentre({});
}

// The client area goes where the frame around it is centred.
void TForm::MoveToCentre(QMargins frame) {
    const QPoint outer = Screen::CentredOrigin(size().grownBy(frame));
    setGeometry(QRect(outer + QPoint(frame.left(), frame.top()), size()));
}

// Runs when the native window exists but is not mapped yet.
void TForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!centring_)
        return;
    centring_ = false;
    MoveToCentre(FrameExtents(*this).value_or(QMargins()));
}
