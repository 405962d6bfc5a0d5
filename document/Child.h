// TChild, the document window: one picture in a stretching picture control,
// its zoom base and its zoom step. It releases itself when closed.
#pragma once

#include "platform/qt/Image.h"
#include "platform/qt/MdiForms.h"

#include <string>

class TDocumentFrame;

class TChild : public TMdiChildForm {
    Q_OBJECT
public:
    // Creates the window in the frame, shown at once with caption "Child" and
    // active (FormActivate runs before any picture is placed).
    explicit TChild(TDocumentFrame& frame);

    // The zoom base: the size of Image at zoom step 0, and a copy of its picture.
    TImage* ImageZm;
    // The displayed picture, stretched to the control's bounds.
    TImage* Image;
    // The state fields as decimal text: base width and height, the colour
    // channel count, the zoom step; UndoFlg is kept but never used.
    std::string DemX, DemY, ColN, ZomN, UndoFlg;

    // Records the zoom base once the picture is in Image at its final size.
    void SetZoomBase();

    [[nodiscard]] TDocumentFrame& Frame() const { return frame_; }

protected:
    void FormActivate() override;
    // The readout of a FITS frame's pixel under the cursor.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void FormClose(TCloseAction& action) override;

private:
    TDocumentFrame& frame_;
};
