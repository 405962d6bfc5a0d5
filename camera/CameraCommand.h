// The physical camera command (画像設定 > 物理カメラ, the speed bar's CCD
// button): the dialog, then the frame of kalvir-synth --model physical for
// those settings, made behind the progress dialog, in a new FITS frame
// window.
#pragma once

#include "CameraDialog.h"

#include "simulation/shared/SimulationTexts.h"

#include <cstdint>
#include <filesystem>

class TDocumentFrame;

struct CameraState {
    int32_t FrameCounter = 1; // the number in the next frame's caption
    std::filesystem::path SettingsFile = kCameraSettingsFileName;
};

// The shared fields start from the star command's texts and binning factor
// each time; the others from the last frame made, or the settings file.
void CameraCommand(TDocumentFrame& frame, TCameraDialog& dialog, CameraState& state,
                   const SimulationTexts& starTexts, int32_t binning);
