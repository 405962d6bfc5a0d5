// The one synthesis pipeline. Every star field of the program's model is made
// here, in one order: the size from the resolution and the binning, its
// refusal, the grid, the plan from the other settings, the stars, and the grey
// picture. The star command, kalvir-synth and the tests all go through it, so
// the order is written once and the tests of the order test the product.
#pragma once

#include "Generator.h"
#include "GreyPicture.h"
#include "StarFieldJob.h"
#include "StarPlan.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The largest side of the program's star fields, in image pixels.
inline constexpr int32_t kMaxStarFieldSide = 4000;

// Runs the job's star loops to their end, or until the user cancels: returns
// job.Run's result. The star command runs them behind a progress dialog,
// kalvir-synth behind a progress line on the terminal.
using StarRunner = std::function<bool(StarFieldJob&)>;

// Runs the star loops on the calling thread, with nobody to cancel them.
bool RunStarsHere(StarFieldJob& job);

struct SynthesisOptions {
    // Take the draws of this many earlier pictures of the same settings
    // first, without stamping them, so that the picture made is the one a run
    // makes after them. Stamping takes no draws and cannot fail where drawing
    // has not, so the skipped pictures need no grid.
    int32_t skipPictures = 0;
    // Also keep the grid before the clamp. Only then is the 32-bit grid made;
    // the picture is otherwise accumulated in 8 bits, with the same levels.
    bool keepRawGrid = false;
};

struct StarField {
    StarPlan plan;
    Generator starsFrom; // the generator before the picture's first star
    GreyPicture picture;
    // Rows from the top: the unclamped grid plus the background 30, held at
    // INT32_MAX where the sum would exceed it. Empty unless asked for.
    std::vector<int32_t> rawGrid;
};

class Synthesis {
public:
    // Converts X and Y and bins them: the size. Raises EConvertError for a bad
    // text and EZeroDivide or EInvalidOp for a binning factor of 0.
    Synthesis(const SimulationTexts& texts, int32_t binningFactor);

    [[nodiscard]] ImageSize Size() const { return size_; }

    // The message to show instead of a picture when the size cannot be
    // synthesised (see SizeRefusal); no value when it can.
    [[nodiscard]] std::optional<std::string> Refusal() const {
        return SizeRefusal(size_, kMaxStarFieldSide);
    }

    // The rest of the order: the grid, the plan (converting M, D, F, P and S),
    // the stars from `generator` through runStars, and the picture. No value
    // when runStars reports a cancel; the job has then put the generator back.
    // Raises an Exception with the refusal's message for a refused size,
    // EOutOfMemory for a grid or picture that cannot be had, what PlanStars raises, and
    // what a star's arithmetic raises (for a skipped picture k, an Exception
    // "picture <k>: <message>").
    [[nodiscard]] std::optional<StarField> Run(Generator& generator, const StarRunner& runStars,
                                               const SynthesisOptions& options = {}) const;

private:
    SimulationTexts texts_;
    int32_t binningFactor_;
    ImageSize size_;
};

// The star field that the generator's next synthesis with these settings
// makes, run to its end on the calling thread. Raises what Synthesis raises.
[[nodiscard]] StarField SynthesiseHere(const SimulationTexts& texts, int32_t binningFactor,
                                       Generator& generator, const SynthesisOptions& options = {});
