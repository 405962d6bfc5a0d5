#!/usr/bin/python3
"""The physical frame's job as a plain numpy script would do it, cruder than
kalvir-synth: Moffat stamps sampled at the pixel centres (no integration over
the pixel, each stamp rescaled to hold the star's light), numpy's Poisson and
normal generators for the noise, astropy's writer. bench/compare-physical.py
times kalvir-synth against it.

  /usr/bin/python3 bench/numpy-frame.py OUTPUT.fits [--side 4000] [--stars 20000]

The camera and the stars are kalvir-synth's defaults: 9 um pixels at 2000 mm
(0.928"/pixel), seeing 2" and a 200 mm aperture (FWHM 2.245 pixels, Moffat
beta 4.765), 60 s, QE 0.6, throughput 0.8, gain 1.5 e-/ADU, read noise 8 e-,
bias 1000 ADU, full well 90000 e-, sky 21 mag/arcsec^2, dark 0.02 e-/s; the
stars uniform over the frame, V 8 to 18 with d log N / d m = 0.3.
"""
import argparse
import math

import numpy as np
from astropy.io import fits

FWHM, BETA = 2.2448, 4.765
ELECTRONS_V0 = 1.3340e8 * 60  # e- from V = 0 over the exposure
SKY = 1.3340e8 * 10 ** (-0.4 * 21) * 0.92819 ** 2 * 60 + 0.02 * 60
GAIN, READ_NOISE, BIAS, FULL_WELL = 1.5, 8.0, 1000.0, 90000.0


def stars(rng, count, side):
    x, y = rng.uniform(0, side, count), rng.uniform(0, side, count)
    # N(< m) proportional to 10^(0.3 m) between 8 and 18, by inversion.
    low, high = 10 ** (0.3 * 8), 10 ** (0.3 * 18)
    mag = np.log10(low + rng.uniform(0, 1, count) * (high - low)) / 0.3
    return x, y, ELECTRONS_V0 * 10 ** (-0.4 * mag)


def add_stars(image, x, y, electrons):
    alpha = FWHM / (2 * math.sqrt(2 ** (1 / BETA) - 1))
    peak = (BETA - 1) / (math.pi * alpha ** 2)
    side = image.shape[0]
    for xs, ys, n in zip(x, y, electrons):
        # Out to where the profile falls below 0.05 e-, at least 2 FWHM.
        reach = alpha * math.sqrt(max((n * peak / 0.05) ** (1 / BETA) - 1, 0))
        r = int(math.ceil(min(max(reach, 2 * FWHM), 20 * alpha)))
        cx, cy = int(xs), int(ys)
        x0, x1, y0, y1 = max(cx - r, 0), min(cx + r + 1, side), max(cy - r, 0), min(cy + r + 1, side)
        if x0 >= x1 or y0 >= y1:
            continue
        dx = np.arange(x0, x1) + 0.5 - xs
        dy = np.arange(y0, y1) + 0.5 - ys
        profile = (1 + (dx[None, :] ** 2 + dy[:, None] ** 2) / alpha ** 2) ** -BETA
        image[y0:y1, x0:x1] += n * profile / profile.sum()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("output")
    parser.add_argument("--side", type=int, default=4000)
    parser.add_argument("--stars", type=int, default=20000)
    args = parser.parse_args()
    rng = np.random.default_rng(1)
    image = np.full((args.side, args.side), SKY)
    add_stars(image, *stars(rng, args.stars, args.side))
    electrons = np.minimum(rng.poisson(image), FULL_WELL)
    adu = electrons / GAIN + BIAS + 0.5 + rng.normal(0, READ_NOISE / GAIN, image.shape)
    fits.PrimaryHDU(np.clip(np.floor(adu), 0, 65535).astype(np.uint16)).writeto(
        args.output, overwrite=True)


if __name__ == "__main__":
    main()
