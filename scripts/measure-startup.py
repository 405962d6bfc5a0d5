#!/usr/bin/python3
"""Measures how fast KALVIR starts and draws its first star field.

Runs the program several times on a private virtual display (Xvfb with the
openbox window manager), each time in an empty folder, and prints for each run
and as the median over the runs:

  frame mapped     launch to the frame "KALVIR" being mapped
  frame painted    launch to the frame's grey client area being on the screen
  first field      launch to the first star field shown with the default
                   settings, pressing "★☆" and "画像作成" as soon as each is there
  command          "画像作成" pressed to the star field shown, default settings
  command 4000     the same at 4000 x 4000 pixels (X and Y typed first)

The screen is read straight from the X server (XGetImage through ctypes), so a
poll costs well under a millisecond; windows are found and clicked with
xdotool. Needs Xvfb, openbox and xdotool (scripts/setup.sh installs them).

Usage: scripts/measure-startup.py [--runs N] [--program build/bin/kalvir]
"""

import argparse
import ctypes
import ctypes.util
import os
import shutil
import statistics
import subprocess
import tempfile
import time

SCREEN = (1280, 1024)
FRAME_GREY = (128, 128, 128)
SKY_GREY = (30, 30, 30)  # a star field's background level
WHITE = (255, 255, 255)
POLL = 0.002  # seconds between looks at the screen
TIMEOUT = 120.0


class Screen:
    """Pixels of the X server's root window."""

    def __init__(self, display):
        x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XGetImage.restype = ctypes.c_void_p
        x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x11.XGetPixel.restype = ctypes.c_ulong
        x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        x11.XDestroyImage.argtypes = [ctypes.c_void_p]
        self.x11 = x11
        self.display = x11.XOpenDisplay(display.encode())
        if not self.display:
            raise RuntimeError("cannot open display " + display)
        self.root = x11.XDefaultRootWindow(self.display)

    def pixels(self, x, y, width, height):
        """The area's colours as (red, green, blue), row by row."""
        all_planes = 0xFFFFFFFF
        z_pixmap = 2
        image = self.x11.XGetImage(self.display, self.root, x, y, width, height, all_planes,
                                   z_pixmap)
        if not image:
            raise RuntimeError("cannot read the screen")
        try:
            out = []
            for row in range(height):
                for col in range(width):
                    value = self.x11.XGetPixel(image, col, row)
                    out.append(((value >> 16) & 255, (value >> 8) & 255, value & 255))
            return out
        finally:
            self.x11.XDestroyImage(image)


def run(argv, env, check=True):
    return subprocess.run(argv, env=env, check=check, capture_output=True, text=True)


def wait_for(condition, what, timeout=TIMEOUT):
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise RuntimeError("gave up waiting for " + what)
        time.sleep(POLL)


def find_window(env, title):
    found = run(["xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"], env,
                check=False)
    for word in found.stdout.split():
        name = run(["xdotool", "getwindowname", word], env, check=False).stdout.rstrip("\n")
        if name == title:
            return int(word)
    return None


def client_area(env, window):
    info = run(["xwininfo", "-id", str(window)], env).stdout
    field = lambda label: int(info.split(label)[1].split()[0])
    return (field("Absolute upper-left X:"), field("Absolute upper-left Y:"),
            field("Width:"), field("Height:"))


def click(env, x, y):
    run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], env, check=False)


def speed_bar(screen, frame):
    """The speed bar's top left: it begins with a bevel whose second row is white."""
    fx, fy, fw, _ = frame
    column = screen.pixels(fx + fw - 40, fy, 1, 120)
    for row, colour in enumerate(column):
        if colour == WHITE:
            return fx, fy + row - 1
    raise RuntimeError("no speed bar found")


class Desktop:
    def __init__(self):
        self.procs = []
        read, write = os.pipe()
        self.procs.append(subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "%dx%dx24" % SCREEN,
             "-nolisten", "tcp"], pass_fds=(write,), stderr=subprocess.DEVNULL))
        os.close(write)
        with os.fdopen(read) as numbers:
            self.display = ":" + numbers.readline().strip()
        self.env = {k: v for k, v in os.environ.items()
                    if not k.startswith("QT_") and k not in ("WAYLAND_DISPLAY", "XAUTHORITY")}
        self.env.update(DISPLAY=self.display, QT_QPA_PLATFORM="xcb", LC_ALL="C.UTF-8",
                        NO_AT_BRIDGE="1")
        self.procs.append(subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                           stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL))
        wait_for(lambda: "window id" in run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                            self.env, check=False).stdout, "openbox")
        self.screen = Screen(self.display)

    def close(self):
        for proc in reversed(self.procs):
            proc.terminate()
            proc.wait()


def sky_shown(screen, spot):
    return SKY_GREY in screen.pixels(spot[0], spot[1], 24, 24)


def one_run(desktop, program, size):
    """Seconds from launch to each point; `size` None keeps the default settings."""
    env, screen = desktop.env, desktop.screen
    folder = tempfile.mkdtemp(prefix="kalvir-startup-")
    times = {}
    start = time.monotonic()
    proc = subprocess.Popen([program], cwd=folder, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    try:
        window = wait_for(lambda: find_window(env, "KALVIR"), "the frame")
        times["frame mapped"] = time.monotonic() - start
        frame = client_area(env, window)
        middle = (frame[0] + frame[2] // 2, frame[1] + frame[3] // 2)
        wait_for(lambda: screen.pixels(middle[0], middle[1], 1, 1)[0] == FRAME_GREY,
                 "the frame's grey")
        times["frame painted"] = time.monotonic() - start

        bar = speed_bar(screen, frame)
        click(env, bar[0] + 220, bar[1] + 16)  # "★☆"
        dialog = wait_for(lambda: find_window(env, "設定"), "the settings dialog")
        area = client_area(env, dialog)
        if size:
            for spot in ((124, 42), (204, 42)):  # X and Y
                click(env, area[0] + spot[0], area[1] + spot[1])
                run(["xdotool", "key", "ctrl+a"], env)
                run(["xdotool", "type", str(size)], env)
        # The new document window's picture begins near the top left of the
        # document area, where no progress dialog covers it.
        spot = (bar[0] + 40, bar[1] + 33 + 60)
        pressed = time.monotonic()
        click(env, area[0] + 176, area[1] + 316)  # "画像作成"
        wait_for(lambda: sky_shown(screen, spot), "the star field")
        shown = time.monotonic()
        times["command"] = shown - pressed
        times["first field"] = shown - start
        return times
    finally:
        proc.terminate()
        proc.wait()
        shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--program", default=os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "build", "bin", "kalvir"))
    args = parser.parse_args()
    program = os.path.abspath(args.program)

    desktop = Desktop()
    try:
        rows = []
        for i in range(args.runs):
            default = one_run(desktop, program, None)
            large = one_run(desktop, program, 4000)
            row = {**default, "command 4000": large["command"]}
            rows.append(row)
            print("run %d: " % (i + 1) + ", ".join("%s %.3f s" % kv for kv in row.items()),
                  flush=True)
        print("median over %d runs:" % args.runs)
        for key in rows[0]:
            print("  %-14s %.3f s" % (key, statistics.median(r[key] for r in rows)))
    finally:
        desktop.close()


if __name__ == "__main__":
    main()
