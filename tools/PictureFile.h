// The bytes of the file kalvir-synth writes for a rendered picture: the BMP
// and JPEG files the program's save command writes for the same picture, or a
// FITS file with the settings in its header.
#pragma once

#include "SynthOptions.h"

#include "simulation/Synthesis.h"

#include <cstdint>
#include <vector>

// In options.format; the FITS file holds the raw grid when options.raw is set
// (the star field must then have kept it). Raises EOutOfMemory, EJPEG, or the
// FITS encoder's Exception.
[[nodiscard]] std::vector<uint8_t> PictureFileBytes(const SynthOptions& options,
                                                    const StarField& field);
