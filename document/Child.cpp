#include "Child.h"

#include "DocumentFrame.h"
#include "FrameReadout.h"

#include "platform/qt/FitsFrame.h"

#include "zoom/ZoomSteps.h"

#include <QMouseEvent>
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
    Image->setMouseTracking(true);
    Image->installEventFilter(this);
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

// The shown picture is stretched nearest-neighbour, so the pixel under a
// point is the one the painting took for it (TImage's StretchedTile). The
// last reading stays when the pointer leaves the picture, so that it can be
// selected and copied from the speed bar.
bool TChild::eventFilter(QObject* watched, QEvent* event) {
    if (watched != Image || event->type() != QEvent::MouseMove)
        return TMdiChildForm::eventFilter(watched, event);
    const auto* frame = dynamic_cast<const TFitsFrame*>(Image->Picture().Graphic());
    if (!frame || Image->width() <= 0 || Image->height() <= 0) {
        frame_.SetReadoutText({});
        return false;
    }
    const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
    const auto column = static_cast<int32_t>(int64_t{at.x()} * frame->Width() / Image->width());
    const auto row = static_cast<int32_t>(int64_t{at.y()} * frame->Height() / Image->height());
    if (column < 0 || row < 0 || column >= frame->Width() || row >= frame->Height())
        frame_.SetReadoutText({});
    else
        frame_.SetReadoutText(
            QString::fromStdString(FrameReadoutText(frame->Image(), frame->Wcs(), column, row)));
    return false;
}

void TChild::FormClose(TCloseAction& action) {
    action = TCloseAction::caFree;
    frame_.SetReadoutText({});
}
