// The save command: writes the picture of the active document window as BMP,
// as JPEG of quality 70 or, for a FITS frame, as FITS, the format chosen by
// the dialog's file type and the name's extension forced to match.
#pragma once

#include "platform/qt/FileDialogs.h"

class TDocumentFrame;

// After a JPEG save the menu command shows the new name in the caption; the
// speed-bar command leaves the caption as it was. A BMP or FITS save sets it
// for both.
enum class SaveCaption { AlwaysRename, KeepAfterJpeg };

void SavePictureCommand(TDocumentFrame& frame, TSaveDialog& dialog, SaveCaption caption);
