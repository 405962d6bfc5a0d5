#include "Process.h"

SimulationState Simulation;
TMainForm* MainForm = nullptr;
TVersion* Version = nullptr;
TIMG* IMG = nullptr;
