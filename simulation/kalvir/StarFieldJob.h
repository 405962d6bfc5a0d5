// The star loops of a synthesis: draws every star from the generator, faint
// ones before bright ones with three draws each, and adds their light to the
// light target. It may run on a worker thread while another thread shows progress and
// offers to cancel; the generator must not be used elsewhere meanwhile.
#pragma once

#include "Generator.h"
#include "LightTarget.h"
#include "StarPlan.h"
#include "SynthesisProgress.h"

#include <cstdint>

class StarFieldJob {
public:
    // The target must be made with the plan's size, which has passed
    // SizeRefusal; target and generator must outlive the job.
    StarFieldJob(LightTarget& target, const StarPlan& plan, Generator& generator);

    // The expected work in units of SynthesisProgress, from the plan alone and
    // without drawing, in well under a millisecond. Two cores do some 10^8 to
    // 10^9 units a second: an order of magnitude to decide whether to show
    // progress.
    [[nodiscard]] int64_t EstimatedWork() const;

    // Draws and stamps all the stars. Returns true when done. Returns false
    // when cancel was requested, having put the generator back to its state at
    // the start of Run, so a cancelled synthesis takes no draws; the target then
    // holds part of the light and is to be discarded. Raises what a star's
    // arithmetic raises (see StarDrawer::Draw), with the draws up to and
    // including that star taken, and EOutOfMemory when memory runs out (the
    // generator then put back).
    [[nodiscard]] bool Run(SynthesisProgress& progress);

private:
    LightTarget& target_;
    StarPlan plan_;
    Generator& generator_;
};
