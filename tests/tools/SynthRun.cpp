#include "SynthRun.h"

namespace synthtest {

support::CommandResult RunSynth(const std::vector<std::string>& args) {
    std::vector<std::string> argv{KALVIR_SYNTH};
    argv.insert(argv.end(), args.begin(), args.end());
    return support::RunCommand(argv, support::CurrentEnvironment(), std::chrono::minutes(5));
}

StarField CoreRun(const SimulationTexts& texts, int32_t binning, int32_t index) {
    Generator generator = SeededGenerator(1);
    for (int32_t k = 1; k < index; ++k)
        (void)SynthesiseHere(texts, binning, generator);
    return SynthesiseHere(texts, binning, generator, {.keepRawGrid = true});
}

std::vector<std::string> ArgumentsFor(const SimulationTexts& texts, int32_t binning,
                                      int32_t index) {
    return {"-X",      texts.x,
            "-Y",      texts.y,
            "-P",      texts.pixelSize,
            "-D",      texts.aperture,
            "-F",      texts.focalLength,
            "-S",      texts.seeing,
            "-M",      texts.density,
            "-B",      std::to_string(binning),
            "--index", std::to_string(index)};
}

} // namespace synthtest
