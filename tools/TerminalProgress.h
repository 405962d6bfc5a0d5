// Progress of a long synthesis on the terminal: a percentage on standard
// error, shown only when standard error is a terminal and the picture takes
// longer than a second, so pipes and logs get nothing.
#pragma once

#include "simulation/kalvir/StarFieldJob.h"

// Runs the job on a worker thread to its end and rethrows what it raised;
// returns true, as nothing cancels it.
// Meanwhile the percentage is rewritten in place a few times a second; the
// line is cleared when the job ends.
bool RunShowingProgress(StarFieldJob& job);
