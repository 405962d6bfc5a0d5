// The image-processing dialogs (gamma, dark frame, two drifts, colour
// combination) and the About box. They are created hidden at start-up, owned
// by the frame, and no command opens them yet.
#pragma once

class QWidget;

// The About box; start-up creates it before the version dialog.
void CreateAboutBox(QWidget* owner);
// The five image-processing dialogs; start-up creates them after the version dialog.
void CreateImageDialogs(QWidget* owner);
