// Reading kalvir-synth's command line: the options of both models, a
// settings file's values, and the --help text.
#pragma once

#include "SynthOptions.h"

#include <span>
#include <string>
#include <vector>

// Parses the arguments after the program's name, in order: --settings reads
// its file there and then, so options after it override the file's values and
// options before it are overridden. Raises UsageError, and EFOpenError when
// the settings file cannot be read. Stops at --help.
[[nodiscard]] SynthOptions ParseArguments(std::span<const std::string> args);

// Applies the arguments in order as ParseArguments does, but checks neither
// the output nor the options across each other: for callers that make the
// picture in memory and then run CheckPhysicalOptions themselves.
[[nodiscard]] SynthOptions ApplyArguments(std::span<const std::string> args);

// Every option of both models, in the order --help lists them.
[[nodiscard]] std::vector<const SynthOption*> AllOptions();

// The text --help prints.
[[nodiscard]] std::string UsageText();
