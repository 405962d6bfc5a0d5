// kalvir-synth: renders a star field from the simulation settings without the
// program's windows, and writes it as BMP, JPEG or FITS, optionally with the
// list of its stars. See README.md in this folder.
#include "PhysicalOutput.h"
#include "PictureFile.h"
#include "StarTable.h"
#include "SynthOptions.h"
#include "TerminalProgress.h"

#include "platform/core/Exceptions.h"
#include "platform/core/FileBytes.h"
#include "simulation/kalvir/Synthesis.h"

#include <iostream>
#include <new>
#include <string>
#include <vector>

namespace {

int Fail(const std::string& message, int status) {
    std::cerr << "kalvir-synth: " << message << std::endl;
    return status;
}

// The star list is made before any file is written, so a failure leaves no
// file behind; each file replaces its target in one step.
void Synthesise(const SynthOptions& options) {
    // The K-th picture of a run: the generator starts as at the program's
    // start, and the draws of the pictures before it are taken first.
    Generator generator = SeededGenerator(1);
    const auto field = Synthesis(options.texts, options.binningFactor)
                           .Run(generator, &RunShowingProgress, {options.index - 1, options.raw});
    const std::string stars =
        options.starsCsv.empty() ? "" : StarTableCsv(field->plan, field->starsFrom);
    WritePictureFile(options, *field);
    if (!options.starsCsv.empty())
        WriteFileReplacing(options.starsCsv,
                           std::span(reinterpret_cast<const uint8_t*>(stars.data()), stars.size()));
}

} // namespace

int main(int argc, char** argv) {
    try {
        const SynthOptions options =
            ParseArguments(std::vector<std::string>(argv + 1, argv + argc));
        if (options.help) {
            std::cout << UsageText();
            return 0;
        }
        if (options.model == SynthModel::Physical)
            RunPhysicalModel(options);
        else
            Synthesise(options);
        return 0;
    } catch (const UsageError& e) {
        return Fail(std::string(e.what()) + " (see kalvir-synth --help)", 2);
    } catch (const Exception& e) {
        return Fail(e.Message(), 1);
    } catch (const std::bad_alloc&) {
        return Fail(EOutOfMemory().Message(), 1);
    } catch (const std::exception& e) {
        // Anything else the libraries raise (a std::system_error from a
        // thread, say) is still one line and a failure, never an abort.
        return Fail(e.what(), 1);
    }
}
