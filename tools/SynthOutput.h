// What both models' commands share: the FITS keywords of the camera and of
// the program, writing the star list, and the one rule that turns a failure
// into kalvir-synth's exit status and message.
#pragma once

#include "FitsEncoder.h"
#include "SynthOptions.h"

#include "platform/core/Exceptions.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The camera's keywords, as amateur capture programs write them: the binning
// along each axis, the binned pixel's size along each axis (micrometres), the
// focal length and the aperture (millimetres).
[[nodiscard]] std::vector<FitsCard> CameraCards(int64_t binning, double binnedPixelSize,
                                                double focalLength, double aperture);

// PROGRAM and VERSION, the last keywords of every file.
[[nodiscard]] std::vector<FitsCard> ProgramCards();

// The cards of `first` followed by those of each further list.
[[nodiscard]] std::vector<FitsCard> Joined(std::vector<FitsCard> first,
                                           std::initializer_list<std::vector<FitsCard>> more);

// Writes the star list to the --stars file when one was asked for, replacing
// it in one step. Raises what WriteFileReplacing raises.
void WriteStarList(const SynthOptions& options, const std::string& csv);

// Runs a model's computation of a picture: what the model refuses there (any
// Exception but EOutOfMemory: a size out of range, a text that is no number,
// settings whose arithmetic fails) is raised again as a UsageError with its
// message, so that both models refuse bad settings as bad arguments.
template <typename Make> auto RefusingBadSettings(Make&& make) -> decltype(make()) {
    try {
        return make();
    } catch (const EOutOfMemory&) {
        throw;
    } catch (const Exception& e) {
        throw UsageError(e.Message());
    }
}

// The exit statuses, as --help states them.
extern const char* const kExitStatusText;

// Runs the command and returns the exit status: 0 when it returns, 2 for a
// UsageError and 1 for any other failure, which is then one line on standard
// error, "kalvir-synth: " and the message, with " (see kalvir-synth --help)"
// after a UsageError's.
[[nodiscard]] int RunCommand(const std::function<void()>& command);
