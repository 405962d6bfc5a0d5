#!/usr/bin/python3
"""Measures the memory KALVIR's pictures cost in the running program.

Runs each given program on a private virtual display (Xvfb with openbox, as
scripts/measure-startup.py does), in an empty folder, and reads its resident
memory (VmRSS) and its peak (VmHWM) from /proc:

  star field   before: the frame shown; after: a 4000 x 4000 star field shown
               (default settings otherwise); closed: its window closed again
  huge BMP     a 54-byte BMP header claiming 16384 x 8192 at 32 bits
               (512 MiB of pixels) opened from the speed bar: the peak while
               opening, and the memory after its window is closed

The figures are in MiB; "added" is after minus before, also as a multiple of
the picture's 24-bit pixels (4000 x 4000 x 3 bytes, 45.8 MiB). Programs are
run in turns, so a busy machine slows all alike.

Usage: scripts/measure-memory.py [--runs N] [--program build/bin/kalvir]...
"""

import argparse
import importlib.util
import os
import shutil
import statistics
import struct
import subprocess
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("startup", os.path.join(HERE, "measure-startup.py"))
startup = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(startup)

OPEN_TITLE = "Open an Image for Viewing"
STAR_PIXELS = 4000 * 4000 * 3 / 2**20
SETTLE = 1.5  # seconds for posted releases and repaints to finish


def memory(pid):
    """(VmRSS, VmHWM) of the process in MiB."""
    values = {}
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            key, _, rest = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                values[key] = int(rest.split()[0]) / 1024
    return values["VmRSS"], values["VmHWM"]


def huge_bmp(path):
    """A BMP header alone: 16384 x 8192 pixels of 32 bits, no pixel data."""
    width, height, size = 16384, 8192, 16384 * 8192 * 4
    with open(path, "wb") as out:
        out.write(b"BM" + struct.pack("<IHHI", 54 + size, 0, 0, 54))
        out.write(struct.pack("<IiiHHIIiiII", 40, width, height, 1, 32, 0, size, 0, 0, 0, 0))


class Session:
    """One program started in an empty folder, its frame on the screen."""

    def __init__(self, desktop, program):
        self.desktop, self.env, self.screen = desktop, desktop.env, desktop.screen
        self.folder = tempfile.mkdtemp(prefix="kalvir-memory-")
        self.proc = subprocess.Popen([program], cwd=self.folder, env=self.env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.window = startup.wait_for(lambda: startup.find_window(self.env, "KALVIR"), "frame")
        self.frame = startup.client_area(self.env, self.window)
        middle = (self.frame[0] + self.frame[2] // 2, self.frame[1] + self.frame[3] // 2)
        startup.wait_for(lambda: self.screen.pixels(middle[0], middle[1], 1, 1)[0]
                         == startup.FRAME_GREY, "the frame's grey")
        self.bar = startup.speed_bar(self.screen, self.frame)
        self.picture_spot = (self.bar[0] + 40, self.bar[1] + 33 + 60)
        time.sleep(SETTLE)

    def memory(self):
        return memory(self.proc.pid)

    def star_field(self, size):
        env = self.env
        startup.click(env, self.bar[0] + 220, self.bar[1] + 16)  # "★☆"
        dialog = startup.wait_for(lambda: startup.find_window(env, "設定"), "settings")
        area = startup.client_area(env, dialog)
        for spot in ((124, 42), (204, 42)):  # X and Y
            startup.click(env, area[0] + spot[0], area[1] + spot[1])
            startup.run(["xdotool", "key", "ctrl+a"], env)
            startup.run(["xdotool", "type", str(size)], env)
        startup.click(env, area[0] + 176, area[1] + 316)  # "画像作成"
        startup.wait_for(lambda: startup.sky_shown(self.screen, self.picture_spot), "star field")
        time.sleep(SETTLE)

    def open_file(self, path):
        env = self.env
        startup.click(env, self.bar[0] + 18, self.bar[1] + 16)  # open
        dialog = startup.wait_for(lambda: startup.find_window(env, OPEN_TITLE), "open dialog")
        startup.run(["xdotool", "windowactivate", "--sync", str(dialog)], env, check=False)
        startup.run(["xdotool", "key", "ctrl+a", "BackSpace"], env)
        startup.run(["xdotool", "type", path], env)
        startup.run(["xdotool", "key", "Return"], env, check=False)
        startup.wait_for(lambda: not startup.find_window(env, OPEN_TITLE), "open dialog gone")
        self.settle()

    def settle(self):
        """Waits until the resident memory has stayed the same for SETTLE seconds."""
        last, since = self.memory()[0], time.monotonic()
        deadline = since + startup.TIMEOUT
        while time.monotonic() - since < SETTLE and time.monotonic() < deadline:
            time.sleep(0.1)
            now = self.memory()[0]
            if now != last:
                last, since = now, time.monotonic()

    def close_window(self):
        startup.run(["xdotool", "windowactivate", "--sync", str(self.window)], self.env,
                    check=False)
        startup.run(["xdotool", "key", "alt+w", "c"], self.env)  # このウィンドウを閉じる
        self.settle()

    def end(self):
        self.proc.terminate()
        self.proc.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


def star_run(desktop, program):
    session = Session(desktop, program)
    try:
        before, _ = session.memory()
        session.star_field(4000)
        after, _ = session.memory()
        session.close_window()
        closed, _ = session.memory()
        return {"before": before, "after": after, "closed": closed}
    finally:
        session.end()


def huge_run(desktop, program, path):
    session = Session(desktop, program)
    try:
        before, _ = session.memory()
        session.open_file(path)
        shown, peak = session.memory()
        session.close_window()
        closed, _ = session.memory()
        return {"before": before, "shown": shown, "peak": peak, "closed": closed}
    finally:
        session.end()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--program", action="append")
    args = parser.parse_args()
    programs = [os.path.abspath(p) for p in
                (args.program or [os.path.join(HERE, "..", "build", "bin", "kalvir")])]

    desktop = startup.Desktop()
    folder = tempfile.mkdtemp(prefix="kalvir-memory-files-")
    try:
        bmp = os.path.join(folder, "huge.bmp")
        huge_bmp(bmp)
        results = {p: {"star": [], "huge": []} for p in programs}
        for _ in range(args.runs):
            for program in programs:
                results[program]["star"].append(star_run(desktop, program))
                results[program]["huge"].append(huge_run(desktop, program, bmp))
        for i, program in enumerate(programs):
            med = lambda kind, key: statistics.median(r[key] for r in results[program][kind])
            star = {k: med("star", k) for k in ("before", "after", "closed")}
            huge = {k: med("huge", k) for k in ("before", "shown", "peak", "closed")}
            added = star["after"] - star["before"]
            print("#%d %s (median of %d runs)" % (i + 1, program, args.runs))
            print("  star field 4000 x 4000: before %.1f, after %.1f, closed %.1f MiB;"
                  " added %.1f MiB = %.2fx its pixels" % (star["before"], star["after"],
                                                          star["closed"], added,
                                                          added / STAR_PIXELS))
            print("  huge BMP 16384 x 8192 x 32: before %.1f, shown %.1f, peak %.1f,"
                  " closed %.1f MiB" % (huge["before"], huge["shown"], huge["peak"],
                                        huge["closed"]))
    finally:
        desktop.close()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
