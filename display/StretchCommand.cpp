#include "StretchCommand.h"

#include "StretchDialog.h"

#include "document/Child.h"
#include "document/DocumentFrame.h"
#include "platform/qt/FitsFrame.h"
#include "platform/qt/Prompter.h"

void StretchCommand(TDocumentFrame& frame) {
    TChild* child = frame.ActiveChild();
    auto* shown = child ? dynamic_cast<TFitsFrame*>(child->Image->Picture().Graphic()) : nullptr;
    if (!shown)
        return;
    TStretchDialog dialog(&frame, shown->Image(), shown->Stretch());
    Prompts().ShowModal(dialog);
    if (!dialog.Chosen())
        return;
    shown->SetStretch(*dialog.Chosen());
    // The zoom base shares the newly shown pixels, so zooming keeps the stretch.
    child->ImageZm->SetPicture(child->Image->Picture());
    child->Image->update();
}
