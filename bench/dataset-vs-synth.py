#!/usr/bin/env python3
"""Frames per second of a dataset made by python3 -m kalvir.dataset on a
local Dask cluster of 1 and 2 workers, against a loop that starts
kalvir-synth once per frame with the same options and files, all in one run
so the figures share the machine's load. Also: one Python thread against two
making frames with kalvir.frame (threads=1 each), which shows the frame's
work runs without the GIL.

Usage, after a build (PYTHONPATH=build/python):
    /usr/bin/python3 bench/dataset-vs-synth.py [--frames 1000] [--side 1024]
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

import kalvir
from kalvir import dataset

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RECIPE = "frames = {frames}\nseed = 1\n[options]\nwidth = {side}\nheight = {side}\n"


def run_dataset(recipe_path, out, workers):
    start = time.monotonic()
    done = subprocess.run(
        [sys.executable, "-m", "kalvir.dataset", recipe_path, "--out", out,
         "--workers", str(workers)],
        check=True, capture_output=True, text=True,
    )
    wall = time.monotonic() - start
    rate = float(re.search(r"([0-9.]+) frames/s", done.stdout).group(1))
    return wall, rate, done.stdout.strip()


def run_loop(recipe, synth, out):
    """kalvir-synth once per frame, one after the other, each with the
    machine's threads."""
    start = time.monotonic()
    for index in range(1, recipe.frames + 1):
        fits_name, stars_name = dataset.file_names(recipe, index)
        subprocess.run(
            [synth, "--model", "physical", *kalvir.arguments(**recipe.parameters(index)),
             "-o", os.path.join(out, fits_name), "--stars", os.path.join(out, stars_name)],
            check=True,
        )
    return time.monotonic() - start


def python_threads(side, frames, threads):
    """Seconds for `frames` frames split over `threads` Python threads."""
    def work(count):
        for seed in range(count):
            kalvir.frame(width=side, height=side, seed=seed + 1, threads=1)

    workers = [threading.Thread(target=work, args=(frames // threads,)) for _ in range(threads)]
    start = time.monotonic()
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    return time.monotonic() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--frames", type=int, default=1000)
    parser.add_argument("--side", type=int, default=1024)
    parser.add_argument("--synth", default=os.path.join(ROOT, "build/bin/kalvir-synth"))
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="kalvir-bench-")
    try:
        recipe_path = os.path.join(work, "recipe.toml")
        with open(recipe_path, "w") as f:
            f.write(RECIPE.format(frames=args.frames, side=args.side))
        recipe = dataset.Recipe(open(recipe_path).read())
        print(f"{args.frames} frames of {args.side} x {args.side}, load average "
              f"{os.getloadavg()[0]:.1f}")
        for workers in (1, 2):
            out = os.path.join(work, f"workers-{workers}")
            wall, rate, summary = run_dataset(recipe_path, out, workers)
            print(f"kalvir.dataset, {workers} worker(s): {rate:.2f} frames/s making frames, "
                  f"{args.frames / wall:.2f} frames/s with the cluster's start ({wall:.1f} s)")
            print(f"  {summary}")
            shutil.rmtree(out)
        out = os.path.join(work, "loop")
        os.makedirs(out)
        seconds = run_loop(recipe, args.synth, out)
        print(f"kalvir-synth once per frame: {args.frames / seconds:.2f} frames/s ({seconds:.1f} s)")
        shutil.rmtree(out)
        frames = 20
        one, two = python_threads(args.side, frames, 1), python_threads(args.side, frames, 2)
        print(f"kalvir.frame, {frames} frames: 1 Python thread {one:.2f} s, 2 threads {two:.2f} s "
              f"({one / two:.2f} x)")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
