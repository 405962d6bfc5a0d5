#!/usr/bin/python3
"""Makes resources/version.png, the version dialog's 120 x 240 picture: a star
field rendered by our own kalvir-synth with an emission nebula laid under it.

Run from the project root after a build: /usr/bin/python3 resources/make-version-picture.py
"""
import math
import subprocess
import tempfile

from PIL import Image, ImageChops, ImageFilter

W, H = 120, 240

with tempfile.TemporaryDirectory() as folder:
    stars_path = folder + "/stars.bmp"
    subprocess.run(["build/bin/kalvir-synth", "-X", "240", "-Y", "480", "-B", "2",
                    "-M", "12000", "-S", "1.2", "-o", stars_path], check=True)
    # Lower the picture's background level of 30 to a dark sky.
    stars = Image.open(stars_path).convert("RGB").point(lambda v: max(0, v - 30) * 255 // 225)

nebula = Image.new("RGB", (W, H))
pixels = nebula.load()
for y in range(H):
    for x in range(W):
        dx, dy = (x - 62) / 38.0, (y - 118) / 70.0
        glow = math.exp(-(dx * dx + dy * dy) * 1.6) * (
            0.75 + 0.25 * math.sin(x * 0.21 + y * 0.07) * math.cos(y * 0.13))
        edge = math.exp(-(((x - 48) / 30.0) ** 2 + ((y - 92) / 40.0) ** 2) * 2.2)
        pixels[x, y] = (int(190 * glow) + 6, int(35 * glow + 30 * edge) + 8,
                        int(70 * glow + 130 * edge) + 18)
nebula = nebula.filter(ImageFilter.GaussianBlur(3))
ImageChops.lighter(nebula, stars).save("resources/version.png")
