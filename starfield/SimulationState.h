// The process-wide state of the star-field simulation, shared by the settings
// file, the settings dialog and the star command. Everything runs in the
// user-interface thread; nothing is locked.
#pragma once

#include "settings/SettingsFile.h"
#include "simulation/kalvir/Generator.h"

#include <array>
#include <cstdint>

struct SimulationState {
    // The values read from the settings file, in the key order X, Y, P, D, F, S, M, B.
    std::array<double, kSettingsKeyCount> StoredSettings{};
    // Camera pixels per image pixel along each side.
    int32_t BinningFactor = 1;
    // 1 until the first star field of the run is finished: the dialog is
    // refilled from StoredSettings while it is 1.
    int SettingsPending = 1;
    // 1 when the dialog closed with "画像作成".
    int CreateRequested = 0;
    // The number in the caption of the next star field.
    int32_t GeneratedImageCounter = 1;
    // The generator that places the stars: seeded once with 1 before any
    // window exists, then carried on from one star field to the next.
    Generator StarGenerator = SeededGenerator(1);

    // Takes what the settings file holds (no file: nothing changes but the
    // values' defaults).
    void TakeSettingsFile(const SettingsFileValues& values) {
        StoredSettings = values.storedSettings;
        BinningFactor = values.binningFactor;
    }
};
