#include "Child.h"

#include "DocumentFrame.h"

#include "zoom/ZoomSteps.h"

#include <QPalette>

TChild::TChild(TDocumentFrame& frame)
    : TMdiChildForm(frame), ImageZm(new TImage(Canvas())), Image(new TImage(Canvas())),
      frame_(frame) {
    SetCaption(QStringLiteral("Child"));
    Canvas()->setAutoFillBackground(true);
    Canvas()->setBackgroundRole(QPalette::Button);
    ImageZm->setGeometry(0, 0, 65, 49);
    ImageZm->hide();
    Image->setGeometry(0, 56, 768, 512);
    Image->SetStretch(true);
    Show();
}

void TChild::SetZoomBase() {
    DemX = std::to_string(Image->width());
    DemY = std::to_string(Image->height());
    ColN = "3";
    ZomN = "0";
    frame_.SetZoomText(QStringLiteral("100%"));
    ImageZm->resize(Image->size());
    ImageZm->SetPicture(Image->Picture());
}

// The zoom box shows the scale of the displayed width to the base width,
// rounded to a power of two; ZomN, from which the next zoom step goes on, is
// left as it is even where the two differ.
void TChild::FormActivate() {
    Image->SetAutoSize(false);
    const int32_t exponent = ActivationExponent(Image->width(), ImageZm->width());
    frame_.SetZoomText(QString::fromStdString(ZoomReadout(exponent)));
}

void TChild::FormClose(TCloseAction& action) {
    action = TCloseAction::caFree;
}
