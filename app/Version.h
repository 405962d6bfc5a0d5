// TVersion, the version dialog: a star-field picture, the product name, the
// version and three contact lines. Shown without being modal; "OK" hides it.
#pragma once

#include "platform/qt/Form.h"
#include "platform/qt/Image.h"

#include <QLabel>
#include <QPushButton>

class TVersion : public TForm {
    Q_OBJECT
public:
    explicit TVersion(QWidget* owner);

    TImage* Image1;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QPushButton* Button1;

    void Button1Click();
};
