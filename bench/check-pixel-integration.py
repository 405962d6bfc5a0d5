#!/usr/bin/python3
"""Checks the physical model's pixel integration against an independent one.

For each FWHM and each position of the star within its pixel (the centre of
the pixel, the middle of an edge, a corner), kalvir-psf-stamp prints the
stamp of a star of one electron as kalvir-synth integrates it. Each pixel is
integrated here again, with numpy only: the pixel cut into m x m squares,
8 x 8 Gauss-Legendre nodes in each, m doubled until doubling it changes no
pixel by 1e-7 of the star's light (so halving the step changes nothing at
1e-6). Prints, per case, the largest difference over all the stamp's pixels
and the stamp's light against the independent integral over its square, all
in units of the star's light; exit status 1 if any difference reaches 1e-4.

  /usr/bin/python3 bench/check-pixel-integration.py [--stamp build/bin/kalvir-psf-stamp]
"""
import argparse
import math
import os
import subprocess
import sys

import numpy as np

BETA = 4.765
FWHMS = [0.05, 0.1, 0.3, 1, 3, 10, 50]
POSITIONS = {"centre": (0.0, 0.0), "edge": (0.5, 0.0), "corner": (0.5, 0.5)}
GOAL = 1e-4


def stamp(tool, fwhm, x, y):
    out = subprocess.run([tool, str(fwhm), repr(x), repr(y)], check=True,
                         capture_output=True, text=True).stdout.split("\n")
    left, bottom, width, height = map(int, out[0].split())
    values = np.array([[float(v) for v in line.split()] for line in out[1:1 + height]])
    return left, bottom, values


def integrate(alpha, x0, y0, width, height, m):
    """The profile's integral over each pixel of the stamp whose first pixel spans
    [x0, x0 + 1] x [y0, y0 + 1] about the star's centre: m x m squares per pixel,
    8 x 8 Gauss-Legendre nodes per square."""
    t, w = np.polynomial.legendre.leggauss(8)
    sub = (np.arange(m)[:, None] + (t[None, :] + 1) / 2).ravel() / m  # within a pixel
    weight = np.tile(w / 2, m) / m
    xs = x0 + np.arange(width)[:, None] + sub[None, :]  # width x (8 m)
    norm = (BETA - 1) / (math.pi * alpha ** 2)
    out = np.empty((height, width))
    for r in range(height):
        ys = y0 + r + sub  # 8 m
        r2 = xs[:, :, None] ** 2 + ys[None, None, :] ** 2
        f = (1 + r2 / alpha ** 2) ** -BETA
        out[r] = norm * np.einsum("cij,i,j->c", f, weight, weight)
    return out


def reference(alpha, x0, y0, width, height):
    m = max(1, math.ceil(0.5 / alpha))
    previous = integrate(alpha, x0, y0, width, height, m)
    while True:
        m *= 2
        current = integrate(alpha, x0, y0, width, height, m)
        change = np.abs(current - previous).max()
        if change < 1e-7:
            return current, change
        previous = current


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--stamp", default=os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "build", "bin", "kalvir-psf-stamp"))
    a = parser.parse_args()
    worst = 0
    print("FWHM px | position | stamp | largest |ours - independent| | halving changed |"
          " stamp's light, ours - independent | light outside the stamp")
    for fwhm in FWHMS:
        alpha = fwhm / (2 * math.sqrt(2 ** (1 / BETA) - 1))
        for name, (dx, dy) in POSITIONS.items():
            x, y = 100 + dx, 200 + dy
            left, bottom, ours = stamp(a.stamp, fwhm, x, y)
            height, width = ours.shape
            ref, change = reference(alpha, left - 0.5 - x, bottom - 0.5 - y, width, height)
            diff = np.abs(ours - ref).max()
            worst = max(worst, diff)
            print(f"{fwhm:7g} | {name:8s} | {width:3d} x {height:<3d} | {diff:9.2e} | "
                  f"{change:9.1e} | {ours.sum() - ref.sum():+9.1e} | {1 - ref.sum():8.1e}")
    print(f"largest difference {worst:.2e} of the star's light; goal below {GOAL:g}: "
          + ("PASS" if worst < GOAL else "FAIL"))
    return 0 if worst < GOAL else 1


if __name__ == "__main__":
    sys.exit(main())
