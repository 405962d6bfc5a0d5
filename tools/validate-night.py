#!/usr/bin/env python3
"""Makes a camera's night with kalvir-synth --model physical and checks it with
independent tools: ccdproc reduces the biases, darks, flats and lights with
its standard recipe; photutils measures the reduced lights against the star
list and the reduced sky's flatness; the master dark's hot pixels are matched
with the camera truth; astroscrappy (L.A.Cosmic) is matched with the cosmic-ray
truth; a dithered sequence is aligned through its own WCS with reproject and
averaged.

  /usr/bin/python3 tools/validate-night.py [--quick] [--synth build/bin/kalvir-synth]

--quick makes small frames (a ctest runs it so). Exit status 0 when every
check passes, 1 otherwise, 77 when a package it needs is missing.
"""
import argparse
import csv
import os
import subprocess
import sys
import tempfile
import warnings

try:
    import astropy.units as u
    import astroscrappy
    import ccdproc
    import numpy as np
    from astropy.io import fits
    from astropy.stats import sigma_clipped_stats
    from astropy.wcs import WCS
    from photutils.aperture import ApertureStats, CircularAnnulus, CircularAperture
    from reproject import reproject_interp
except ImportError as missing:
    print(f"skipped: {missing}")
    sys.exit(77)

warnings.simplefilter("ignore")
from astropy import log  # noqa: E402

log.setLevel("WARNING")


def synth(tool, args):
    subprocess.run([tool, "--model", "physical", *args], check=True)


def frames(folder, name, count):
    return [os.path.join(folder, f"{name}-{k:04d}.fits") for k in range(1, count + 1)]


def read_ccd(path):
    return ccdproc.CCDData.read(path, unit="adu")


def star_table(path):
    with open(path, newline="") as f:
        rows = list(csv.reader(f))
    table = {n: np.array([float(r[i]) for r in rows[1:]]) for i, n in enumerate(rows[0])}
    table["snr"] = table[[n for n in rows[0] if n.startswith("snr")][0]]
    return table


def isolated(table, distance):
    x, y = table["x"], table["y"]
    keep = np.ones(len(x), bool)
    for i in range(len(x)):
        d = np.hypot(x - x[i], y - y[i])
        d[i] = np.inf
        keep[i] = d.min() > distance
    return keep


class Checks:
    def __init__(self):
        self.failed = 0

    def check(self, name, ok, text):
        print(f"{'ok  ' if ok else 'FAIL'} {name}: {text}")
        self.failed += not ok


def reduce_night(tool, folder, size, camera, count):
    common = ["-X", str(size), "-Y", str(size), *camera]
    synth(tool, [*common, "--frame", "bias", "--count", str(count["bias"]),
                 "--camera-truth", os.path.join(folder, "camera.fits"),
                 "-o", os.path.join(folder, "bias.fits")])
    synth(tool, [*common, "--frame", "dark", "--exposure", "300", "--noise-seed", "2",
                 "--count", str(count["dark"]), "-o", os.path.join(folder, "dark.fits")])
    synth(tool, [*common, "--frame", "flat", "--exposure", "2", "--flat-level", "40000",
                 "--noise-seed", "3", "--count", str(count["flat"]),
                 "-o", os.path.join(folder, "flat.fits")])
    synth(tool, [*common, "--exposure", "300", "--sky", "19", "--noise-seed", "4",
                 "--star-density", "3000", "--count", str(count["light"]),
                 "--cosmic-rate", "0.2",
                 "--stars", os.path.join(folder, "light.csv"),
                 "--cosmic-truth", os.path.join(folder, "cosmic.fits"),
                 "-o", os.path.join(folder, "light.fits")])
    # ccdproc's recipe: an averaged, clipped master bias; bias-subtracted darks
    # median-combined; flats bias- and dark-subtracted and median-combined,
    # each scaled by its median; lights through ccd_process.
    bias = ccdproc.combine([read_ccd(p) for p in frames(folder, "bias", count["bias"])],
                           method="average", sigma_clip=True)
    darks = [ccdproc.subtract_bias(read_ccd(p), bias)
             for p in frames(folder, "dark", count["dark"])]
    dark = ccdproc.combine(darks, method="median")
    dark.header["EXPTIME"] = darks[0].header["EXPTIME"]
    flats = [ccdproc.ccd_process(read_ccd(p), master_bias=bias, dark_frame=dark,
                                 exposure_key="EXPTIME", exposure_unit=u.s, dark_scale=True)
             for p in frames(folder, "flat", count["flat"])]
    flat = ccdproc.combine(flats, method="median", scale=lambda a: 1 / np.median(a))
    raw = [read_ccd(p) for p in frames(folder, "light", count["light"])]
    lights = [ccdproc.ccd_process(r, master_bias=bias, dark_frame=dark, master_flat=flat,
                                  exposure_key="EXPTIME", exposure_unit=u.s, dark_scale=True)
              for r in raw]
    return bias, dark, lights, raw


def check_photometry(c, folder, lights, truth, size, quick):
    header = fits.getheader(os.path.join(folder, "light-0001.fits"))
    gain, fwhm = header["GAIN"], header["FWHM"]
    response = truth["RESPONSE"].data.astype(float)
    defects = truth["BADPIX"].data
    stars = star_table(os.path.join(folder, "light-0001.csv"))
    alpha = fwhm / (2 * np.sqrt(2 ** (1 / 4.765) - 1))
    radius = 3 * fwhm
    enclosed = 1 - (1 + (radius / alpha) ** 2) ** (1 - 4.765)
    x, y = stars["x"] - 1, stars["y"] - 1
    margin = radius + 12
    ok = ((stars["snr"] >= 50) & (stars["saturates"] == 0) & (stars["edge"] == 0)
          & (x > margin) & (y > margin) & (x < size - 1 - margin) & (y < size - 1 - margin)
          & isolated(stars, 6 * fwhm))
    # No defect under the aperture: the reduction cannot restore a dead pixel.
    for i in np.flatnonzero(ok):
        xi, yi = int(round(x[i])), int(round(y[i]))
        r = int(radius) + 1
        if defects[yi - r:yi + r + 1, xi - r:xi + r + 1].any():
            ok[i] = False
    # ccdproc divides by the flat over its mean: the reduced scale is the
    # mean response, which the truth states.
    scale = response.mean() / gain
    ratios = []
    for light in lights:
        data = np.nan_to_num(light.data.astype(float), nan=0, posinf=0, neginf=0)
        pos = np.transpose([x[ok], y[ok]])
        stats = ApertureStats(data, CircularAnnulus(pos, 6 * fwhm, 9 * fwhm))
        flux = ApertureStats(data, CircularAperture(pos, radius)).sum
        sky = stats.median * np.pi * radius ** 2
        ratios.append((flux - sky) / (stars["electrons"][ok] * enclosed * scale))
    ratios = np.concatenate(ratios)
    median = np.median(ratios)
    c.check("photometry", abs(median - 1) <= 0.01 and len(ratios) >= (5 if quick else 30),
            f"median measured/truth {median:.4f} over {len(ratios)} measures of "
            f"{ok.sum()} isolated stars of SNR >= 50 (16-84 %: "
            f"{np.percentile(ratios, 16):.3f}-{np.percentile(ratios, 84):.3f}), goal 1 %")
    return stars


def box_levels(data, mask, boxes):
    size = data.shape[0] // boxes
    levels = []
    for by in range(boxes):
        for bx in range(boxes):
            cut = (slice(by * size, (by + 1) * size), slice(bx * size, (bx + 1) * size))
            values = data[cut][~mask[cut]]
            levels.append(sigma_clipped_stats(values, sigma=3)[1])
    levels = np.array(levels)
    return (levels.max() - levels.min()) / np.median(levels)


def star_mask(stars, shape, fwhm):
    yy, xx = np.mgrid[0:shape[0], 0:shape[1]]
    mask = np.zeros(shape, bool)
    for xs, ys, e in zip(stars["x"] - 1, stars["y"] - 1, stars["electrons"]):
        r = fwhm * (3 + 2 * max(0, np.log10(max(e, 1)) - 3))
        x0, x1 = int(max(xs - r, 0)), int(min(xs + r + 1, shape[1]))
        y0, y1 = int(max(ys - r, 0)), int(min(ys + r + 1, shape[0]))
        mask[y0:y1, x0:x1] |= (xx[y0:y1, x0:x1] - xs) ** 2 + (yy[y0:y1, x0:x1] - ys) ** 2 < r * r
    return mask


def check_flatness(c, lights, raw, stars, truth, fwhm, boxes):
    defects = truth["BADPIX"].data != 0
    mask = star_mask(stars, defects.shape, fwhm) | defects
    mean = np.mean([np.nan_to_num(l.data.astype(float)) for l in lights], axis=0)
    bias = truth[0].data
    raw_mean = np.mean([r.data.astype(float) for r in raw], axis=0) - bias
    reduced, unreduced = box_levels(mean, mask, boxes), box_levels(raw_mean, mask, boxes)
    c.check("flat sky", reduced <= 0.002 and unreduced > 0.02,
            f"reduced sky spread {100 * reduced:.3f} % across {boxes} x {boxes} boxes "
            f"(raw {100 * unreduced:.2f} %), goal 0.2 %")


def check_hot_pixels(c, dark, truth):
    data = dark.data.astype(float)
    defects = truth["BADPIX"].data
    _, median, sigma = sigma_clipped_stats(data, sigma=3)
    found = data > median + 5 * sigma
    hot = (defects & 1) != 0
    recall = (found & hot).sum() / max(hot.sum(), 1)
    false = (found & (defects == 0)).sum() / max(found.sum(), 1)
    c.check("hot pixels", recall >= 0.95 and false <= 0.05,
            f"{(found & hot).sum()} of {hot.sum()} hot pixels found ({100 * recall:.1f} %), "
            f"{100 * false:.2f} % of {found.sum()} found not in the truth; goal 95 %, 5 %")


def check_cosmic_rays(c, folder, lights, stars, header):
    fwhm, gain, rn = header["FWHM"], header["GAIN"], header["RDNOISE"]
    # Saturated stars and their spilled columns are masked by the detector
    # as capture pipelines do, from the level where the output saturates.
    saturation = 0.9 * (header["SATURATE"] - header["BIASLEV"])
    truth = fits.open(os.path.join(folder, "cosmic-0001.fits"))
    hit = truth[0].data != 0
    data = np.nan_to_num(lights[0].data.astype(float))
    sky = np.median(data)
    flagged, _ = astroscrappy.detect_cosmics(data, gain=gain, readnoise=rn, sigclip=4.5,
                                             objlim=5, sepmed=True, satlevel=saturation)
    # The truth pixels that carry more charge than five sigma of the sky:
    # fainter ones no detector can tell from the noise.
    sigma = np.sqrt(sky * gain + rn * rn)
    strong = hit & (truth["CHARGE"].data > 5 * sigma)
    recall = (flagged & strong).sum() / max(strong.sum(), 1)
    bright = stars["snr"] >= 20
    on_stars = star_mask({k: v[bright] for k, v in stars.items()}, data.shape, fwhm / 3) & ~hit
    false = (flagged & on_stars).sum() / max(on_stars.sum(), 1)
    c.check("cosmic rays", recall >= 0.90 and false <= 0.01,
            f"{(flagged & strong).sum()} of {strong.sum()} truth pixels above 5 sigma flagged "
            f"({100 * recall:.1f} %; {hit.sum()} hit in all), {100 * false:.2f} % of "
            f"{on_stars.sum()} star pixels falsely flagged; goal 90 %, 1 %")


def check_dither(c, tool, folder, size):
    synth(tool, ["-X", str(size), "-Y", str(size), "--count", "9", "--dither", "12",
                 "--noise-seed", "5", "-o", os.path.join(folder, "dither.fits"),
                 "--stars", os.path.join(folder, "dither.csv")])
    paths = frames(folder, "dither", 9)
    with fits.open(paths[0]) as first:
        reference = WCS(first[0].header)
        base = first[0].data.astype(float)
    stack = np.zeros_like(base)
    cover = np.ones_like(base, bool)
    for path in paths:
        with fits.open(path) as hdus:
            # Nearest pixels: an interpolation would average neighbouring
            # pixels' noise and make the stack look quieter than it is.
            aligned, footprint = reproject_interp(hdus[0], reference, shape_out=base.shape,
                                                  order="nearest-neighbor")
        stack += np.nan_to_num(aligned) / 9
        cover &= footprint > 0
    stars = star_table(os.path.join(folder, "dither-0001.csv"))
    mask = star_mask(stars, base.shape, fits.getheader(paths[0])["FWHM"]) | ~cover
    one = sigma_clipped_stats(base[~mask], sigma=3)[2]
    many = sigma_clipped_stats(stack[~mask], sigma=3)[2]
    ratio = many / one
    c.check("dithered stack", abs(ratio * 3 - 1) <= 0.10,
            f"background noise of 9 aligned frames / one frame = {ratio:.4f} "
            f"(1/3 = 0.3333), goal 10 %")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--synth", default="build/bin/kalvir-synth")
    options = parser.parse_args()
    size = 400 if options.quick else 1000
    boxes = 4 if options.quick else 5
    count = {"bias": 10, "dark": 10, "flat": 10, "light": 5}
    camera = ["--camera-seed", "21", "--vignetting", "0.15"]
    c = Checks()
    with tempfile.TemporaryDirectory() as folder:
        bias, dark, lights, raw = reduce_night(options.synth, folder, size, camera, count)
        truth = fits.open(os.path.join(folder, "camera.fits"))
        header = fits.getheader(os.path.join(folder, "light-0001.fits"))
        stars = check_photometry(c, folder, lights, truth, size, options.quick)
        check_flatness(c, lights, raw, stars, truth, header["FWHM"], boxes)
        check_hot_pixels(c, dark, truth)
        check_cosmic_rays(c, folder, lights, stars, header)
        check_dither(c, options.synth, folder, size)
    return 1 if c.failed else 0


if __name__ == "__main__":
    sys.exit(main())
