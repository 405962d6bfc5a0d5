#include "KalvirCommand.h"

#include "PictureFile.h"
#include "StarTable.h"
#include "SynthOutput.h"
#include "TerminalProgress.h"

StarField KalvirStarField(const SynthOptions& options) {
    return RefusingBadSettings([&] {
        // The K-th picture of a run: the generator starts as at the program's
        // start, and the draws of the pictures before it are taken first.
        Generator generator = SeededGenerator(1);
        return *Synthesis(options.texts, options.binningFactor)
                    .Run(generator, &RunShowingProgress, {options.index - 1, options.raw});
    });
}

void RunKalvirModel(const SynthOptions& options) {
    const StarField field = KalvirStarField(options);
    const std::string stars =
        options.starsCsv.empty() ? "" : StarTableCsv(field.plan, field.starsFrom);
    WritePictureFile(options, field);
    WriteStarList(options, stars);
}
