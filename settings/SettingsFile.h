// The settings file "KALVIR.log": eight lines "K value" that carry the
// simulation settings from one run to the next, in the key order X, Y, P, D,
// F, S, M, B (SettingsKey). Reading never fails; writing fails only when a
// field text is not a number, and then before the file is touched.
#pragma once

#include "simulation/shared/SimulationTexts.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

inline constexpr const char* kSettingsFileName = "KALVIR.log";

// What a read yields: the new StoredSettings and BinningFactor.
struct SettingsFileValues {
    // By SettingsKey; 0 for every value from the first one that could not be read.
    std::array<double, kSettingsKeyCount> storedSettings{};
    // B truncated toward zero; 1 when there is no file, 0 when B was not read.
    int32_t binningFactor = 1;
};

// Reads the bytes of a settings file: words separated by white space, taken
// in pairs of a key (skipped unread, any length) and a number. CR bytes are
// dropped and a byte 26 (Ctrl-Z) ends the text. A B whose truncation does
// not fit 32 bits counts as not read.
[[nodiscard]] SettingsFileValues ParseSettingsFile(std::string_view bytes);

// Reads the file at `path`. No file there, or a directory, gives the defaults
// (all 0, BinningFactor 1); a file that cannot be opened or read, or that is
// not a regular file, reads as an empty one (all 0, BinningFactor 0).
[[nodiscard]] SettingsFileValues ReadSettingsFileAt(const std::filesystem::path& path);

// The file's bytes: "K value\r\n" for the seven fields, each converted with
// StrToFloat, stored as a double and written like C's "%g" (6 significant
// digits, always a point), then "B " and the binning factor. The first text
// that does not convert raises its EConvertError; a value beyond the double
// range raises EOverflow.
[[nodiscard]] std::string FormatSettingsFile(const SimulationTexts& fields, int32_t binningFactor);

// Converts every field first (raising as FormatSettingsFile does), then
// replaces the file at `path` in one step. A file that cannot be written is
// not reported and leaves the old one as it was.
void WriteSettingsFileAt(const std::filesystem::path& path, const SimulationTexts& fields,
                         int32_t binningFactor);

// The texts the settings dialog shows for stored values X to M: each as
// FloatToStr writes it.
[[nodiscard]] SimulationTexts StoredTexts(const std::array<double, kSettingsKeyCount>& stored);
