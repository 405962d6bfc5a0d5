#!/usr/bin/python3
"""Compares kalvir-synth's whole process with the floor program, side by side.

Runs, in turns so that a busy machine slows all alike, the floor (bench/floor.c:
fill a W x H grey picture and write it as the same 24-bit BMP, no grid) and
each given kalvir-synth on the same size: the defaults and the bad-seeing case
(focal length 4000 mm, seeing 6"). Prints for each program the median wall
time and the median peak resident memory over the runs, and the ratios to the
floor. Every process writes into a private temporary folder.

Usage: bench/compare-floor.py --floor build/bin/kalvir-floor
           [--synth build/bin/kalvir-synth] [--synth OTHER] [--runs N] [--size 4000]
"""

import argparse
import os
import statistics
import subprocess
import tempfile
import time

CASES = {
    "defaults": [],
    "bad seeing (F 4000, S 6)": ["-F", "4000", "-S", "6"],
}


def measure(argv, cwd):
    """Wall seconds and peak resident kilobytes of one run of argv."""
    start = time.monotonic()
    proc = subprocess.Popen(argv, cwd=cwd, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.monotonic() - start
    if status != 0:
        raise RuntimeError("%s failed with status %d" % (" ".join(argv), status))
    return elapsed, usage.ru_maxrss


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    here = os.path.dirname(os.path.abspath(__file__))
    bin_dir = os.path.join(here, "..", "build", "bin")
    parser.add_argument("--floor", default=os.path.join(bin_dir, "kalvir-floor"))
    parser.add_argument("--synth", action="append")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--size", type=int, default=4000)
    args = parser.parse_args()
    synths = [os.path.abspath(s) for s in
              (args.synth or [os.path.join(bin_dir, "kalvir-synth")])]
    size = str(args.size)

    with tempfile.TemporaryDirectory(prefix="kalvir-floor-") as folder:
        floor = [os.path.abspath(args.floor), size, size, "floor.bmp"]
        programs = {"floor": floor}
        for case, extra in CASES.items():
            for i, synth in enumerate(synths):
                name = "%s #%d, %s" % (os.path.basename(synth), i + 1, case)
                programs[name] = [synth, "-X", size, "-Y", size] + extra + [
                    "-o", "synth%d.bmp" % i]
        results = {name: [] for name in programs}
        for _ in range(args.runs):
            for name, argv in programs.items():
                results[name].append(measure(argv, folder))

    median = {name: (statistics.median(t for t, _ in runs),
                     statistics.median(m for _, m in runs)) for name, runs in results.items()}
    base_time, base_memory = median["floor"]
    print("%d x %d, median of %d runs each, in turns" % (args.size, args.size, args.runs))
    for i, synth in enumerate(synths):
        print("  #%d %s" % (i + 1, synth))
    print("%-44s %9s %10s %7s %7s" % ("program", "time", "peak", "time/", "peak/"))
    for name, (seconds, kilobytes) in median.items():
        print("%-44s %7.3f s %7.1f MB %6.2fx %6.2fx" % (
            name, seconds, kilobytes / 1024, seconds / base_time, kilobytes / base_memory))


if __name__ == "__main__":
    main()
