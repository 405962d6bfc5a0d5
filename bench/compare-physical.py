#!/usr/bin/python3
"""Compares kalvir-synth --model physical's whole process with the floor of a
physical frame and with a plain numpy script, side by side.

Runs, in turns so that a busy machine slows all alike: the floor
(bench/frame-floor.c: one tabulated noise value per pixel, the same 16-bit
FITS), the floor writing as kalvir-synth must (a temporary file flushed to
the disk and renamed over the target: "floor, replacing"), the numpy script
(bench/numpy-frame.py: cruder stamps, numpy's generators, astropy's writer)
and kalvir-synth: a frame of SIDE x SIDE pixels with about 20,000 stars at
4000 (18,800 per square degree with the default camera, V 8 to 18), as
16-bit FITS. Prints for each the median wall time, CPU time and peak
resident memory over the runs, and kalvir-synth's ratios to the others.
Every process writes into a private temporary folder.

Usage: bench/compare-physical.py [--synth build/bin/kalvir-synth]
           [--floor build/bin/kalvir-frame-floor] [--runs 5] [--size 4000] [--threads 2]
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time


def measure(argv, cwd):
    """Wall seconds, CPU seconds and peak resident kilobytes of one run."""
    start = time.monotonic()
    proc = subprocess.Popen(argv, cwd=cwd, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.monotonic() - start
    if status != 0:
        raise RuntimeError("%s failed with status %d" % (" ".join(argv), status))
    return elapsed, usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    here = os.path.dirname(os.path.abspath(__file__))
    bin_dir = os.path.join(here, "..", "build", "bin")
    parser.add_argument("--synth", default=os.path.join(bin_dir, "kalvir-synth"))
    parser.add_argument("--floor", default=os.path.join(bin_dir, "kalvir-frame-floor"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--size", type=int, default=4000)
    parser.add_argument("--threads", type=int, default=2)
    args = parser.parse_args()
    size = str(args.size)
    stars = round(20000 * (args.size / 4000) ** 2)
    density = str(18800 * stars / 20000 * (4000 / args.size) ** 2)
    programs = {
        "floor": [os.path.abspath(args.floor), size, size, "floor.fits"],
        "floor, replacing": [os.path.abspath(args.floor), "--replace", size, size, "floor.fits"],
        "numpy script": [sys.executable, os.path.join(here, "numpy-frame.py"), "numpy.fits",
                         "--side", size, "--stars", str(stars)],
        "kalvir-synth": [os.path.abspath(args.synth), "--model", "physical", "-X", size, "-Y",
                         size, "--star-density", density, "--threads", str(args.threads),
                         "-o", "synth.fits"],
    }
    with tempfile.TemporaryDirectory(prefix="kalvir-physical-") as folder:
        results = {name: [] for name in programs}
        for _ in range(args.runs):
            for name, argv in programs.items():
                results[name].append(measure(argv, folder))

    median = {name: tuple(statistics.median(run[i] for run in runs) for i in range(3))
              for name, runs in results.items()}
    ours = median["kalvir-synth"]
    print("%s x %s, about %d stars, median of %d runs each, in turns; %d cores, load %.1f" % (
        size, size, stars, args.runs, os.cpu_count(), os.getloadavg()[0]))
    print("%-18s %9s %9s %10s | kalvir-synth's wall, CPU, peak as a multiple" % (
        "program", "wall", "CPU", "peak"))
    for name, (wall, cpu, kilobytes) in median.items():
        print("%-18s %7.3f s %7.3f s %6.1f MiB | %6.2fx %6.2fx %6.2fx" % (
            name, wall, cpu, kilobytes / 1024, ours[0] / wall, ours[1] / cpu,
            ours[2] / kilobytes))


if __name__ == "__main__":
    main()
