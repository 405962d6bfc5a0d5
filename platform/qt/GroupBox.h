// TGroupBox, a group box drawn as the forms were designed: the caption sits
// on the frame's top line, so a control placed a few pixels below the box's
// top edge is inside the frame, not across its line.
#pragma once

#include <QGroupBox>

class TGroupBox : public QGroupBox {
    Q_OBJECT
public:
    TGroupBox(const QString& caption, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};
