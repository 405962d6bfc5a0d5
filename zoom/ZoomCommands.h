// The zoom commands of the frame's "+" and "-" buttons: they scale the picture
// of the active document window by a power of two of its zoom base, resize the
// window around it, and write the scale into the frame's zoom box.
#pragma once

class TDocumentFrame;

// Doubles the displayed size, up to 800 percent. The window's client area
// becomes exactly the new size; the window's auto-size is left off.
void ZoomInCommand(TDocumentFrame& frame);

// Halves the displayed size, as long as no side falls below 1 pixel. The
// window's auto-size is left on, so the window fits the picture.
void ZoomOutCommand(TDocumentFrame& frame);
