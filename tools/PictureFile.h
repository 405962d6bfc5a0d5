// The file kalvir-synth writes for a rendered picture: the BMP and JPEG files
// the program's save command writes for the same picture, or a FITS file with
// the settings in its header.
#pragma once

#include "FitsEncoder.h"
#include "SynthOptions.h"

#include "simulation/kalvir/Synthesis.h"

#include <vector>

// The header cards of the picture's FITS file: the camera's keywords, then
// the seeing, the density, the picture's index, whether it holds the raw grid,
// and the program.
[[nodiscard]] std::vector<FitsCard> KalvirFitsCards(const SynthOptions& options,
                                                    const StarField& field);

// Writes options.output in options.format, replacing the file in one step
// (WriteFileReplacing); the FITS file holds the raw grid when options.raw is
// set (the star field must then have kept it). A BMP file is written row by
// row from the grey picture, without a 24-bit copy of it. Raises what
// WriteFileReplacing raises, EOutOfMemory, EJPEG, or the FITS encoder's
// Exception; on a failure no file is left behind.
void WritePictureFile(const SynthOptions& options, const StarField& field);
