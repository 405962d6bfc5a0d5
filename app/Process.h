// The process-wide state and the forms of the process, each form created once
// at start-up and reached through its reference.
#pragma once

#include "starfield/SimulationState.h"

class TMainForm;
class TVersion;
class TIMG;

extern SimulationState Simulation;
extern TMainForm* MainForm;
extern TVersion* Version;
extern TIMG* IMG;
