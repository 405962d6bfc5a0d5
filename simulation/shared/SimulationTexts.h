// The simulation settings as the user typed them: the texts of the settings
// dialog's fields, which both models read and convert where they use them,
// and the one order in which the program keeps them, X, Y, P, D, F, S, M,
// with the binning factor B after them in the settings file. The settings
// file, the settings dialog and kalvir-synth's options all take that order
// from here.
#pragma once

#include <array>
#include <cstddef>
#include <string>

// The settings in their order, as positions.
enum SettingsKey : size_t { KeyX, KeyY, KeyP, KeyD, KeyF, KeyS, KeyM, KeyB, kSettingsKeyCount };

// The settings held as texts: all but the binning factor.
inline constexpr size_t kTextCount = KeyB;

struct SimulationTexts {
    std::string x = "768";            // X, horizontal resolution, camera pixels
    std::string y = "512";            // Y, vertical resolution, camera pixels
    std::string pixelSize = "9";      // P, micrometres
    std::string aperture = "200";     // D, millimetres
    std::string focalLength = "2000"; // F, millimetres
    std::string seeing = "2";         // S, seconds of arc
    std::string density = "1000";     // M, stars per million image pixels

    // The text at position `key`, KeyX to KeyM.
    [[nodiscard]] std::string& operator[](size_t key);
    [[nodiscard]] const std::string& operator[](size_t key) const;
};

// Each setting's key letter in the settings file, and its text's member.
struct SettingsText {
    char letter;
    std::string SimulationTexts::*member;
};
inline constexpr std::array<SettingsText, kTextCount> kSettingsTexts = {{
    {'X', &SimulationTexts::x},
    {'Y', &SimulationTexts::y},
    {'P', &SimulationTexts::pixelSize},
    {'D', &SimulationTexts::aperture},
    {'F', &SimulationTexts::focalLength},
    {'S', &SimulationTexts::seeing},
    {'M', &SimulationTexts::density},
}};
inline constexpr char kBinningLetter = 'B';

inline std::string& SimulationTexts::operator[](size_t key) {
    return this->*kSettingsTexts[key].member;
}
inline const std::string& SimulationTexts::operator[](size_t key) const {
    return this->*kSettingsTexts[key].member;
}
