#include "SynthOutput.h"

#include "platform/core/FileBytes.h"

#include <KalvirVersion.h>

#include <iostream>
#include <new>
#include <span>

namespace {

int Fail(const std::string& message, int status) {
    std::cerr << "kalvir-synth: " << message << std::endl;
    return status;
}

} // namespace

std::vector<FitsCard> CameraCards(int64_t binning, double binnedPixelSize, double focalLength,
                                  double aperture) {
    return {
        {"XBINNING", binning, "camera pixels per image pixel along x"},
        {"YBINNING", binning, "camera pixels per image pixel along y"},
        {"XPIXSZ", binnedPixelSize, "[um] binned pixel size along x"},
        {"YPIXSZ", binnedPixelSize, "[um] binned pixel size along y"},
        {"FOCALLEN", focalLength, "[mm] focal length"},
        {"APTDIA", aperture, "[mm] aperture diameter"},
    };
}

std::vector<FitsCard> ProgramCards() {
    return {
        {"PROGRAM", std::string("kalvir-synth"), "program that made the picture"},
        {"VERSION", std::string(KALVIR_VERSION), "version of the program"},
    };
}

std::vector<FitsCard> Joined(std::vector<FitsCard> first,
                             std::initializer_list<std::vector<FitsCard>> more) {
    for (const std::vector<FitsCard>& cards : more)
        first.insert(first.end(), cards.begin(), cards.end());
    return first;
}

void WriteStarList(const SynthOptions& options, const std::string& csv) {
    if (!options.starsCsv.empty())
        WriteFileReplacing(options.starsCsv,
                           std::span(reinterpret_cast<const uint8_t*>(csv.data()), csv.size()));
}

const char* const kExitStatusText =
    "Exit status: 0 done; 2 the arguments are refused and nothing is written (an\n"
    "unknown option, a missing or bad value, settings the model cannot make a picture\n"
    "of, no or unknown output); 1 the picture could not be made or written (memory,\n"
    "an unreadable settings file, an output that cannot be written). Each error is\n"
    "one line on standard error; status 2 adds \"(see kalvir-synth --help)\".\n";

int RunCommand(const std::function<void()>& command) {
    try {
        command();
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
