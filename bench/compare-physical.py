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
16-bit FITS. Prints for each the median wall time and CPU time over the
runs, the peak resident memory of one more run (with GNU time, Debian's
package "time"), kalvir-synth's ratios to the others, and
the ratios of the wall times turn by turn, which hold better than the
medians when the machine's speed drifts.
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


GNU_TIME = "/usr/bin/time"


def measure(argv, cwd):
    """Wall seconds and CPU seconds of one run."""
    start = time.monotonic()
    proc = subprocess.Popen(argv, cwd=cwd, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.monotonic() - start
    if status != 0:
        raise RuntimeError("%s failed with status %d" % (" ".join(argv), status))
    return elapsed, usage.ru_utime + usage.ru_stime


def peak_kilobytes(argv, cwd):
    """The peak resident kilobytes of one more run, as GNU time reports them,
    or None without it. A child of this script would report at least the
    script's own memory, which it had before it started the program."""
    if not os.access(GNU_TIME, os.X_OK):
        return None
    report = os.path.join(cwd, "peak.txt")
    subprocess.run([GNU_TIME, "-f", "%M", "-o", report] + argv, cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL)
    with open(report) as f:
        return int(f.read().split()[-1])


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
        peaks = {name: peak_kilobytes(argv, folder) for name, argv in programs.items()}

    median = {name: tuple(statistics.median(run[i] for run in runs) for i in range(2))
              for name, runs in results.items()}
    ours = median["kalvir-synth"]
    print("%s x %s, about %d stars, median of %d runs each, in turns; %d cores, load %.1f" % (
        size, size, stars, args.runs, os.cpu_count(), os.getloadavg()[0]))
    print("%-18s %9s %9s %10s | kalvir-synth's wall, CPU, peak as a multiple" % (
        "program", "wall", "CPU", "peak"))
    for name, (wall, cpu) in median.items():
        kilobytes, ours_kilobytes = peaks[name], peaks["kalvir-synth"]
        print("%-18s %7.3f s %7.3f s %10s | %6.2fx %6.2fx %7s" % (
            name, wall, cpu, "%.1f MiB" % (kilobytes / 1024) if kilobytes else "-",
            ours[0] / wall, ours[1] / cpu,
            "%.2fx" % (ours_kilobytes / kilobytes) if kilobytes else "-"))
    print("wall-time ratios turn by turn (the programs of one turn run back to back), "
          "median (least to most):")
    for name in programs:
        if name == "kalvir-synth":
            continue
        pairs = list(zip(results["kalvir-synth"], results[name]))
        slower, faster = ("kalvir-synth", name)
        ratios = sorted(ours_run[0] / theirs[0] for ours_run, theirs in pairs)
        if statistics.median(ratios) < 1:  # the other program is the slower one
            slower, faster = (name, "kalvir-synth")
            ratios = sorted(theirs[0] / ours_run[0] for ours_run, theirs in pairs)
        print("  %s / %s: %.2fx (%.2f to %.2f)" % (
            slower, faster, statistics.median(ratios), ratios[0], ratios[-1]))

if __name__ == "__main__":
    main()
