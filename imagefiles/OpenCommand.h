// The open command: asks for a picture file and shows it in a new document
// window, one window per file.
#pragma once

#include "platform/qt/FileDialogs.h"

class TDocumentFrame;

// The speed-bar command shows the picture at its own size; the menu command
// stretches every picture into the designed 768 x 512.
enum class OpenSize { PictureSize, Designed };

// A picture that fails to load leaves its new window empty, captioned
// "Child", and raises the loader's error.
void OpenPictureCommand(TDocumentFrame& frame, TOpenDialog& dialog, OpenSize size);
