#include "Child.h"

#include "DocumentFrame.h"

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

void TChild::FormActivate() {
    Image->SetAutoSize(false);
}

void TChild::FormClose(TCloseAction& action) {
    action = TCloseAction::caFree;
}
