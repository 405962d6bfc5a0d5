#include "Forms.h"

TMainForm* MainForm = nullptr;
TVersion* Version = nullptr;
