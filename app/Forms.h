// The forms of the process, each created once at start-up and reached
// through its reference.
#pragma once

class TMainForm;
class TVersion;

extern TMainForm* MainForm;
extern TVersion* Version;
