// The file kalvir-synth writes for a rendered picture: the BMP and JPEG files
// the program's save command writes for the same picture, or a FITS file with
// the settings in its header.
#pragma once

#include "SynthOptions.h"

#include "simulation/kalvir/Synthesis.h"

// Writes options.output in options.format, replacing the file in one step
// (WriteFileReplacing); the FITS file holds the raw grid when options.raw is
// set (the star field must then have kept it). A BMP file is written row by
// row from the grey picture, without a 24-bit copy of it. Raises what
// WriteFileReplacing raises, EOutOfMemory, EJPEG, or the FITS encoder's
// Exception; on a failure no file is left behind.
void WritePictureFile(const SynthOptions& options, const StarField& field);
