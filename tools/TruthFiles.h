// The truth a pipeline is checked against, as FITS files: the camera's chip
// (--camera-truth) and the pixels one frame's cosmic rays hit
// (--cosmic-truth). Rows from the bottom as in the frames.
#pragma once

#include "simulation/physical/CameraChip.h"
#include "simulation/physical/CosmicRays.h"
#include "simulation/physical/PhysicalCamera.h"

#include <cstdint>
#include <vector>

// Four images: the primary the bias of each pixel (ADU, the level and its
// pattern), then extensions DARK (e-/s per image pixel), RESPONSE (share of
// the light) and BADPIX (DefectFlag bits).
[[nodiscard]] std::vector<uint8_t> CameraTruthBytes(const PhysicalSettings& settings,
                                                    const PhysicalOptics& optics,
                                                    const CameraChip& chip);

// The primary image 1 where a cosmic ray left charge, else 0; the extension
// CHARGE the electrons it left.
[[nodiscard]] std::vector<uint8_t> CosmicTruthBytes(const PhysicalOptics& optics,
                                                    const CosmicRays& rays);
