#!/usr/bin/env python3
"""Measures frames of kalvir-synth --model physical with photutils and checks
them against what the model promises: (a) the background's level and noise,
(b) aperture fluxes against the star list, (c) the scatter of one field over
many noise seeds against the CCD equation, (d) the FWHM of bright stars
against the header, (e) centroid errors against FWHM / (2.355 SNR), (f)
the completeness curve with its 50 % point, (g) the saturation level against
the noiseless frame, and (h) the charge of bleeding stars along their columns.

  /usr/bin/python3 tools/validate-physical.py [--quick] [--synth build/bin/kalvir-synth]
      [--camera '-F 200']

--quick uses small frames, fewer noise seeds and generous tolerances (./test
runs it so). --camera adds kalvir-synth options to every frame; below a FWHM
of 1.5 pixels (b) and (c) use squares of whole pixels and (d), (e) are left
out. Exit status 0 when every check passes, 1 otherwise.
"""
import argparse
import csv
import math
import os
import subprocess
import sys
import tempfile

import numpy as np
from astropy.io import fits
from photutils.aperture import CircularAperture, aperture_photometry
from photutils.detection import DAOStarFinder
from scipy.optimize import least_squares

BETA = 4.765
UNDERSAMPLED = 1.5  # FWHM in pixels below which apertures are squares of whole pixels


def synth(tool, folder, name, args):
    path = os.path.join(folder, name)
    subprocess.run([tool, "--model", "physical", "--quiet", *args, "-o", path + ".fits", "--stars",
                    path + ".csv"], check=True)
    with fits.open(path + ".fits") as hdus:
        header, data = hdus[0].header, hdus[0].data.astype(np.float64)
    with open(path + ".csv", newline="") as f:
        rows = list(csv.reader(f))
    names = rows[0]
    table = {n: np.array([float(r[i]) for r in rows[1:]]) for i, n in enumerate(names)}
    table["snr"] = table[[n for n in names if n.startswith("snr")][0]]
    return header, data, table


class Frame:
    def __init__(self, header, data, stars):
        self.h, self.data, self.stars = header, data, stars
        self.gain, self.rn = header["GAIN"], header["RDNOISE"]
        self.fwhm = header["FWHM"]
        self.alpha = self.fwhm / (2 * math.sqrt(2 ** (1 / BETA) - 1))
        dark = header["DARKCUR"] * header["XBINNING"] ** 2 * header["EXPTIME"]
        self.bg_e = header["SKYLEVEL"] + dark
        self.bg_adu = header["BIASLEV"] + self.bg_e / self.gain
        self.sigma_e = math.sqrt(self.bg_e + self.rn ** 2)
        self.x = stars["x"] - 1  # 0-based pixel centres, as numpy and photutils count
        self.y = stars["y"] - 1

    def enclosed(self, r):
        return 1 - (1 + (r / self.alpha) ** 2) ** (1 - BETA)

    def reach(self, electrons, level):
        """Radius where the star's profile falls to `level` electrons per pixel."""
        peak = electrons * (BETA - 1) / (math.pi * self.alpha ** 2)
        q = np.maximum(peak / level, 1.0)
        return self.alpha * np.sqrt(q ** (1 / BETA) - 1)

    def isolated(self, radius, fraction=0.005):
        """Stars with no neighbour giving more than `fraction` of their light within
        `radius` pixels and at least `radius` from every edge."""
        s, ok = self.stars, np.ones(len(self.x), bool)
        ny, nx = self.data.shape
        ok &= (self.x > radius) & (self.x < nx - 1 - radius)
        ok &= (self.y > radius) & (self.y < ny - 1 - radius)
        order = np.argsort(self.x)
        xs = self.x[order]
        for i in np.nonzero(ok)[0]:
            lo, hi = np.searchsorted(xs, [self.x[i] - radius, self.x[i] + radius])
            near = order[lo:hi]
            near = near[near != i]
            d = np.hypot(self.x[near] - self.x[i], self.y[near] - self.y[i])
            if np.any((d < radius) & (s["electrons"][near] > fraction * s["electrons"][i])):
                ok[i] = False
        return ok

    def photometry(self, idx, r, method="exact"):
        ap = CircularAperture(np.column_stack([self.x[idx], self.y[idx]]), r=r)
        t = aperture_photometry(self.data - self.bg_adu, ap, method=method)
        return np.array(t["aperture_sum"]) * self.gain

    def undersampled(self):
        return self.fwhm < UNDERSAMPLED

    def square_half(self):
        """Half side, whole pixels, of the square apertures of under-sampled stars: at
        least 2 and 3 FWHM, so that less than the returned fraction of a star's light
        lies outside (the light beyond the inscribed circle bounds it)."""
        k = max(2, math.ceil(3 * self.fwhm))
        return k, (1 + (k / self.alpha) ** 2) ** (1 - BETA)

    def square_photometry(self, idx, k):
        """Electrons in the (2k + 1)^2 whole pixels around each star's pixel."""
        sums = []
        for i in idx:
            cx, cy = int(round(self.x[i])), int(round(self.y[i]))
            cut = self.data[cy - k:cy + k + 1, cx - k:cx + k + 1]
            sums.append((cut - self.bg_adu).sum() * self.gain)
        return np.array(sums)


def moffat_pixels(p, xx, yy, sub):
    """A Moffat of beta 4.765 integrated over each pixel by a sub x sub mean."""
    x0, y0, alpha, flux = p
    off = (np.arange(sub) + 0.5) / sub - 0.5
    total = np.zeros_like(xx, dtype=float)
    for dy in off:
        for dx in off:
            r2 = (xx + dx - x0) ** 2 + (yy + dy - y0) ** 2
            total += (1 + r2 / alpha ** 2) ** (-BETA)
    return flux * (BETA - 1) / (math.pi * alpha ** 2) * total / sub ** 2


def fit_star(frame, i):
    """The star's fitted x, y and FWHM, and the Cramer-Rao bound on x for the
    frame's noise: 1 / sqrt(sum (d mu / dx)^2 / variance) over the cutout."""
    half = int(math.ceil(2.5 * frame.fwhm)) + 1
    cx, cy = int(round(frame.x[i])), int(round(frame.y[i]))
    cut = (frame.data[cy - half:cy + half + 1, cx - half:cx + half + 1] - frame.bg_adu) * frame.gain
    yy, xx = np.mgrid[cy - half:cy + half + 1, cx - half:cx + half + 1]
    var = np.maximum(cut, 0) + frame.sigma_e ** 2
    p0 = [cx, cy, frame.alpha, max(cut.sum(), 1.0)]
    res = least_squares(lambda p: ((moffat_pixels(p, xx, yy, 5) - cut) / np.sqrt(var)).ravel(),
                        p0, x_scale=[0.1, 0.1, 0.1, p0[3] / 10])
    x0, y0, alpha, _ = res.x
    truth = [frame.x[i], frame.y[i], frame.alpha, frame.stars["electrons"][i]]
    mu = moffat_pixels(truth, xx, yy, 5)
    step = 1e-3
    dmu = (moffat_pixels([truth[0] + step] + truth[1:], xx, yy, 5) - mu) / step
    bound = 1 / math.sqrt(np.sum(dmu ** 2 / (mu + frame.sigma_e ** 2)))
    return x0, y0, 2 * abs(alpha) * math.sqrt(2 ** (1 / BETA) - 1), bound


def check(results, name, value, low, high, text):
    ok = low <= value <= high
    results.append(ok)
    print(f"({name}) {text}: {value:.4f}  [{low:.4g} .. {high:.4g}]  {'PASS' if ok else 'FAIL'}")


def background(frame, results, tol_mean, tol_std):
    s = frame.stars
    mask = np.zeros(frame.data.shape, bool)
    yy, xx = np.indices(frame.data.shape)
    reach = np.maximum(frame.reach(s["electrons"], 0.05 * frame.sigma_e), 3 * frame.fwhm)
    for x, y, r in zip(frame.x, frame.y, reach):
        x0, x1 = int(max(x - r, 0)), int(min(x + r + 2, frame.data.shape[1]))
        y0, y1 = int(max(y - r, 0)), int(min(y + r + 2, frame.data.shape[0]))
        mask[y0:y1, x0:x1] |= (xx[y0:y1, x0:x1] - x) ** 2 + (yy[y0:y1, x0:x1] - y) ** 2 < r * r
    sky = frame.data[~mask]
    print(f"(a) {sky.size} star-free pixels; expected mean {frame.bg_adu:.3f} ADU, "
          f"sigma {frame.sigma_e / frame.gain:.3f} ADU; measured {sky.mean():.3f}, {sky.std():.3f}")
    check(results, "a", sky.mean() - frame.bg_adu, -tol_mean, tol_mean, "mean - expected, ADU")
    check(results, "a", sky.std() / (frame.sigma_e / frame.gain), 1 - tol_std, 1 + tol_std,
          "std / expected")


def fluxes(frame, results, tol):
    s = frame.stars
    if frame.undersampled():
        k, outside = frame.square_half()
        pick = np.nonzero(frame.isolated(2 * k + 2) & (s["saturates"] == 0) & (s["snr"] >= 50))[0]
        ratio = frame.square_photometry(pick, k) / s["electrons"][pick]
        aperture = f"squares of {2 * k + 1} x {2 * k + 1} whole pixels, less than {outside:.1e} outside"
    else:
        r = 3 * frame.fwhm
        pick = np.nonzero(frame.isolated(6 * frame.fwhm) & (s["saturates"] == 0)
                          & (s["snr"] >= 50))[0]
        ratio = frame.photometry(pick, r) / frame.enclosed(r) / s["electrons"][pick]
        aperture = f"aperture {r:.2f} px, enclosed {frame.enclosed(r):.5f}"
    print(f"(b) {pick.size} isolated unsaturated stars of SNR >= 50, {aperture}; "
          f"ratios 16/50/84 %: "
          + " ".join(f"{q:.4f}" for q in np.percentile(ratio, [16, 50, 84])))
    check(results, "b", float(np.median(ratio)), 1 - tol, 1 + tol, "median measured / truth")


def scatter(tool, folder, args, seeds, results, tol):
    r = None
    sums = []
    for k in range(1, seeds + 1):
        h, d, s = synth(tool, folder, "seed", args + ["--noise-seed", str(k)])
        frame = Frame(h, d, s)
        if r is None:
            r = 1.5 * frame.fwhm
            half = frame.square_half()[0] if frame.undersampled() else 0
            pick = np.nonzero(frame.isolated(max(6 * frame.fwhm, 2 * half + 2))
                              & (s["saturates"] == 0) & (s["snr"] >= 5))[0]
            if half:
                r, pixels = half, np.full(pick.size, (2 * half + 1) ** 2)
            else:
                ap = CircularAperture(np.column_stack([frame.x[pick], frame.y[pick]]), r=r)
                pixels = np.array([m.data.sum() for m in ap.to_mask(method="center")])
        sums.append(frame.square_photometry(pick, half) if half
                    else frame.photometry(pick, r, method="center"))
    sums = np.array(sums)
    signal = sums.mean(axis=0)
    per_pixel = frame.bg_e + frame.rn ** 2 + frame.gain ** 2 / 12
    predicted = np.sqrt(np.maximum(signal, 0) + pixels * per_pixel)
    ratio = sums.std(axis=0, ddof=1) / predicted
    aperture = f"squares of half side {r}" if half else f"aperture {r:.2f} px of whole pixels"
    print(f"(c) {pick.size} stars over {seeds} noise seeds, {aperture}: measured / CCD-equation scatter 16/50/84 %: "
          + " ".join(f"{q:.4f}" for q in np.percentile(ratio, [16, 50, 84])))
    check(results, "c", float(np.median(ratio)), 1 - tol, 1 + tol, "median scatter ratio")


def shapes(frame, results, tol_fwhm, tol_centroid):
    s = frame.stars
    full_well = frame.h["FULLWELL"]
    pick = np.nonzero(frame.isolated(6 * frame.fwhm) & (s["saturates"] == 0)
                      & (s["peak_electrons"] < 0.5 * full_well) & (s["snr"] >= 20))[0]
    fits_ = np.array([fit_star(frame, i) for i in pick])
    bright = s["snr"][pick] >= 100
    fwhm = np.median(fits_[bright, 2]) if bright.any() else float("nan")
    print(f"(d) {int(bright.sum())} stars of SNR >= 100, pixel-integrated Moffat fits: "
          f"median FWHM {fwhm:.4f} px against the header's {frame.fwhm:.4f}")
    check(results, "d", fwhm / frame.fwhm, 1 - tol_fwhm, 1 + tol_fwhm, "FWHM / header")
    formula = frame.fwhm / (2.355 * s["snr"][pick])
    err = np.stack([fits_[:, 0] - frame.x[pick], fits_[:, 1] - frame.y[pick]], axis=1)

    def rms(scale, rows):
        return float(np.sqrt(np.mean((err[rows] / scale[rows, None]) ** 2))) if rows.any() \
            else float("nan")

    faint = ~bright
    print(f"(e) RMS centroid error per axis over FWHM / (2.355 SNR): {rms(formula, bright):.4f} "
          f"for the {int(bright.sum())} stars of SNR >= 100, {rms(formula, faint):.4f} for the "
          f"{int(faint.sum())} of SNR 20 to 100; over the Cramer-Rao bound of the pixelated "
          f"Moffat: {rms(fits_[:, 3], bright):.4f} and {rms(fits_[:, 3], faint):.4f}")
    check(results, "e", rms(fits_[:, 3], pick >= 0), 1 - tol_centroid, 1 + tol_centroid,
          "RMS error / Cramer-Rao bound")


def noiseless(tool, folder, args):
    path = os.path.join(folder, "expected.fits")
    subprocess.run([tool, "--model", "physical", *args, "--noiseless", "-o", path], check=True)
    return fits.getdata(path).astype(np.float64)


def saturation(tool, folder, args, results):
    """Without bleeding: every pixel whose expected charge is 5 Poisson sigmas
    above the full well (so its charge reached it) reads SATURATE or more, no
    pixel whose expected charge is below 90 % of the full well does."""
    header, counts, _ = synth(tool, folder, "nobleed", args + ["--no-bleed"])
    full_well, saturate = header["FULLWELL"], header["SATURATE"]
    expected = noiseless(tool, folder, args)
    full = expected >= full_well + 5 * math.sqrt(full_well)
    low = expected < 0.9 * full_well
    missed = int(np.sum(counts[full] < saturate))
    false = int(np.sum(counts[low] >= saturate))
    print(f"(g) SATURATE {saturate:.0f} ADU: {int(full.sum())} pixels at the full well, {missed} "
          f"read below it; {int(low.sum())} below 90 % of it, {false} read it")
    check(results, "g", missed + false, 0, 0, "pixels breaking either rule")
    return expected


def bleeding(frame, expected, results, tol):
    """Each bleeding star's columns (3 FWHM either side) over the frame's
    height hold the electrons of the noiseless frame there: full pixels, read
    at SATURATE, hold the full well. Trails that reach the frame's top or
    bottom are left out (their charge leaves the chip)."""
    s, data = frame.stars, frame.data
    ny, nx = data.shape
    electrons = np.where(data >= frame.h["SATURATE"], frame.h["FULLWELL"],
                         (data - frame.h["BIASLEV"]) * frame.gain)
    half = int(math.ceil(3 * frame.fwhm))
    ratios = []
    for i in np.nonzero(s["bleeds"] == 1)[0]:
        x0, x1 = max(int(round(frame.x[i])) - half, 0), min(int(round(frame.x[i])) + half + 1, nx)
        if np.any(data[[0, ny - 1], x0:x1] >= frame.h["SATURATE"]):
            continue
        ratios.append((electrons[:, x0:x1] - frame.bg_e).sum()
                      / (expected[:, x0:x1] - frame.bg_e).sum())
    ratios = np.array(ratios)
    print(f"(h) {ratios.size} bleeding stars, their columns' electrons over the noiseless frame's: "
          + " ".join(f"{q:.5f}" for q in np.percentile(ratios, [0, 50, 100])) + " (min, median, max)")
    check(results, "h", float(np.median(ratios)), 1 - tol, 1 + tol, "median ratio")


def completeness(frame):
    s = frame.stars
    finder = DAOStarFinder(fwhm=frame.fwhm, threshold=5 * frame.sigma_e / frame.gain)
    found = finder(frame.data - frame.bg_adu)
    fx = np.array(found["xcentroid"]) if found is not None else np.zeros(0)
    fy = np.array(found["ycentroid"]) if found is not None else np.zeros(0)
    order = np.argsort(fx)
    fxs, fys = fx[order], fy[order]
    hit = np.zeros(len(s["x"]), bool)
    for i in range(len(hit)):
        lo, hi = np.searchsorted(fxs, [frame.x[i] - 1.5, frame.x[i] + 1.5])
        hit[i] = np.any(np.hypot(fxs[lo:hi] - frame.x[i], fys[lo:hi] - frame.y[i]) < 1.5)
    edges = np.arange(math.floor(s["mag"].min()), math.ceil(s["mag"].max()) + 0.5, 0.5)
    print("(f) completeness, DAOStarFinder at 5 sigma, match within 1.5 px:")
    centres, fractions = [], []
    for lo, hi in zip(edges[:-1], edges[1:]):
        inside = (s["mag"] >= lo) & (s["mag"] < hi)
        if inside.sum() >= 10:
            centres.append((lo + hi) / 2)
            fractions.append(hit[inside].mean())
            print(f"    V {lo:5.1f}-{hi:4.1f}: {fractions[-1]:6.3f} of {int(inside.sum())}")
    for (m0, f0), (m1, f1) in zip(zip(centres, fractions), zip(centres[1:], fractions[1:])):
        if f0 >= 0.5 > f1:
            print(f"    50 % point: V = {m0 + (f0 - 0.5) / (f0 - f1) * (m1 - m0):.2f}")
            break
    snr5 = s["mag"][np.argmin(np.abs(s["snr"] - 5))]
    print(f"    CCD-equation SNR 5 (aperture 1.5 FWHM) at about V = {snr5:.2f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--synth", default=os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "build", "bin", "kalvir-synth"))
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--camera", default="", help="more kalvir-synth options for every "
                        "frame, one string: '-F 200' or '--optics-fwhm 3'")
    a = parser.parse_args()
    quick = a.quick
    camera = a.camera.split()
    side = "600" if quick else "2000"
    field = ["-X", side, "-Y", side, "--seed", "3", "--bright", "9", "--faint", "21",
             "--star-density", "30000" if quick else "20000"]
    seeds = 8 if quick else 50
    bright = ["-X", side, "-Y", side, "--seed", "7", "--bright", "5", "--faint", "13",
              "--star-density", "1500"]
    small = ["-X", "400" if quick else "1000", "-Y", "400" if quick else "1000", "--seed", "5",
             "--bright", "12", "--faint", "19", "--star-density", "4000"]
    field += camera
    small += camera
    results = []
    with tempfile.TemporaryDirectory() as folder:
        frame = Frame(*synth(a.synth, folder, "field", field))
        print(f"frame {side} x {side}, {len(frame.x)} stars, FWHM {frame.fwhm:.4f} px, "
              f"background {frame.bg_e:.2f} e-, read noise {frame.rn} e-, gain {frame.gain}")
        background(frame, results, 1.0 if quick else 0.5, 0.05 if quick else 0.02)
        fluxes(frame, results, 0.03 if quick else 0.01)
        scatter(a.synth, folder, small, seeds, results, 0.3 if quick else 0.05)
        if frame.undersampled():
            print("(d), (e) left out: the fitted model samples each pixel 5 x 5 times, too "
                  "coarse for an under-sampled profile")
        else:
            shapes(frame, results, 0.1 if quick else 0.03, 0.5 if quick else 0.2)
        expected = saturation(a.synth, folder, bright, results)
        bleeding(Frame(*synth(a.synth, folder, "bright", bright)), expected, results,
                 0.01 if quick else 0.002)
        if not quick:
            completeness(frame)
    print("all checks pass" if all(results) else "SOME CHECKS FAIL")
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
