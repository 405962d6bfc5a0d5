// One picture of a run, made the way the star command makes it: the settings
// read and checked in the program's order, the generator seeded with 1 and
// carried through the earlier pictures of the run, the stars stamped and the
// grid turned into grey levels.
#pragma once

#include "simulation/Generator.h"
#include "simulation/GreyPicture.h"
#include "simulation/StarFieldJob.h"
#include "simulation/StarPlan.h"

#include <cstdint>
#include <functional>
#include <vector>

struct RenderRequest {
    SimulationTexts texts;
    int32_t binningFactor = 1;
    int32_t index = 1;        // the K-th finished picture of a run, from 1
    bool keepRawGrid = false; // also keep the grid before the clamp
};

struct Rendering {
    StarPlan plan;
    GreyPicture picture;
    // Rows from the top: the unclamped grid plus the background 30, held at
    // INT32_MAX where the sum would exceed it. Empty unless asked for.
    std::vector<int32_t> rawGrid;
    // The generator as it stood before the picture's first star.
    Generator starsFrom;
};

// Runs the job's star loops to their end; the tool shows progress meanwhile.
using StarRunner = std::function<void(StarFieldJob&)>;

// Makes the picture. Raises what the star command raises, with the program's
// messages: EConvertError for a bad text, Exception with SizeRefusal's message
// for a size that cannot be synthesised, EZeroDivide / EInvalidOp / EOverflow
// for arithmetic faults, EOutOfMemory. A fault at a star of an earlier picture
// of the run raises Exception "picture <k>: <message>".
[[nodiscard]] Rendering RenderPicture(const RenderRequest& request, const StarRunner& runStars);
