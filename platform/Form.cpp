#include "Form.h"

#include "AutoSize.h"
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
    move(Screen::CentredOrigin(size()));
}
