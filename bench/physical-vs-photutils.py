#!/usr/bin/env python3
"""The physical model's speed and memory, side by side in one run with the
same job scripted with photutils.

  /usr/bin/python3 bench/physical-vs-photutils.py [--synth build/bin/kalvir-synth] [--runs 3]

The job: a 4000 x 4000 frame of about 20,000 stars (default optics, V 8 to
18, 18,800 stars per square degree) with Poisson noise, written as 16-bit
FITS. kalvir-synth runs with --threads 2. The photutils job takes the very
stars of kalvir-synth's star list and makes the frame the usual way:
make_gaussian_sources_image (Gaussians of the same FWHM and flux) plus the sky,
apply_poisson_noise, make_noise_image for the read noise, gain and bias,
astropy's writer. Both are timed as whole processes (start-up included),
best of --runs; peak memory is the child's maximum resident set.
"""
import argparse
import os
import resource
import subprocess
import sys
import tempfile
import time

SIDE = 4000
DENSITY = "18800"


def photutils_job(csv_path, out_path, fwhm, background, read_noise, gain, bias):
    import numpy as np
    from astropy.io import fits
    from astropy.table import Table
    from photutils.datasets import (apply_poisson_noise, make_gaussian_sources_image,
                                    make_noise_image)

    stars = np.genfromtxt(csv_path, delimiter=",", names=True)
    sigma = fwhm / 2.3548
    table = Table({"flux": stars["electrons"], "x_mean": stars["x"] - 1,
                   "y_mean": stars["y"] - 1, "x_stddev": np.full(len(stars), sigma),
                   "y_stddev": np.full(len(stars), sigma), "theta": np.zeros(len(stars))})
    shape = (SIDE, SIDE)
    electrons = make_gaussian_sources_image(shape, table) + background
    electrons = apply_poisson_noise(electrons, seed=1)
    electrons = electrons + make_noise_image(shape, distribution="gaussian", mean=0,
                                             stddev=read_noise, seed=2)
    adu = np.clip(np.floor(electrons / gain + bias + 0.5), 0, 65535).astype(np.uint16)
    fits.PrimaryHDU(adu).writeto(out_path, overwrite=True)


def timed(argv):
    """Wall seconds and peak resident kilobytes of one child process."""
    start = time.perf_counter()
    pid = subprocess.Popen(argv).pid
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        sys.exit(f"failed: {' '.join(argv)}")
    return wall, usage.ru_maxrss, usage.ru_utime + usage.ru_stime


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--photutils-job":
        photutils_job(sys.argv[2], sys.argv[3], *map(float, sys.argv[4:9]))
        return 0
    parser = argparse.ArgumentParser()
    parser.add_argument("--synth", default=os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "build", "bin", "kalvir-synth"))
    parser.add_argument("--runs", type=int, default=3)
    a = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        fits_path, csv_path = os.path.join(folder, "k.fits"), os.path.join(folder, "k.csv")
        synth = [a.synth, "--model", "physical", "-X", str(SIDE), "-Y", str(SIDE),
                 "--star-density", DENSITY, "--threads", "2", "-o", fits_path]
        subprocess.run(synth + ["--stars", csv_path], check=True)
        from astropy.io import fits
        header = fits.getheader(fits_path)
        output_bytes = os.path.getsize(fits_path)
        stars = sum(1 for _ in open(csv_path)) - 1
        ours = min(timed(synth) for _ in range(a.runs))
        background = header["SKYLEVEL"] + header["DARKCUR"] * header["EXPTIME"]
        job = [sys.executable, os.path.abspath(__file__), "--photutils-job", csv_path,
               os.path.join(folder, "p.fits"), str(header["FWHM"]), str(background),
               str(header["RDNOISE"]), str(header["GAIN"]), str(header["BIASLEV"])]
        theirs = min(timed(job) for _ in range(a.runs))
    limit = 3 * output_bytes + 20 * 2 ** 20
    print(f"frame {SIDE} x {SIDE}, {stars} stars, FITS of {output_bytes} bytes; "
          f"{os.cpu_count()} cores, load {os.getloadavg()[0]:.1f}")
    print(f"kalvir-synth: {ours[0]:.3f} s wall, {ours[2]:.3f} s CPU, "
          f"peak {ours[1] / 1024:.1f} MiB (limit {limit / 2 ** 20:.1f} MiB)")
    print(f"photutils:    {theirs[0]:.3f} s wall, {theirs[2]:.3f} s CPU, "
          f"peak {theirs[1] / 1024:.1f} MiB")
    print(f"kalvir-synth is {theirs[0] / ours[0]:.0f}x faster (wall), "
          f"{theirs[2] / ours[2]:.0f}x less CPU")
    return 0


if __name__ == "__main__":
    sys.exit(main())
