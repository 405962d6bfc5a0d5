// The program's pictures (speed buttons, version dialog, icon), compiled into
// a static library; LoadResources() makes them reachable under ":/".
#pragma once

void LoadResources();
