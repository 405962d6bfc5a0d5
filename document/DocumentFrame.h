// What a document window needs of the frame that owns it: the frame's active
// document window, its zoom box and its readout of a frame's pixels.
#pragma once

#include "platform/qt/MdiForms.h"

class TChild;

class TDocumentFrame : public TMdiFrame {
    Q_OBJECT
public:
    // The frame's zoom box; only written, never read.
    virtual void SetZoomText(const QString& text) = 0;
    // The readout of the FITS frame pixel under the cursor; empty to clear.
    virtual void SetReadoutText(const QString& text) = 0;
    // The active document window when it is a TChild, else null.
    [[nodiscard]] TChild* ActiveChild() const;
};
