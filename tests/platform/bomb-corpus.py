#!/usr/bin/env python3
"""Small or odd files made to cost the picture readers much time or memory,
and the check that none does.

  bomb-corpus.py make FOLDER            writes the corpus
  bomb-corpus.py check PROBE [--cpu S]  makes it in a temporary folder and
                                        runs PROBE (picture_probe) on each file

The check compares each outcome (decoded size or refusal) with the table
below and measures the probe's CPU time and peak memory: every file must be
done within 1.5 times the memory of its decoded picture plus 50 MB, and,
with --cpu, within that many seconds of CPU time (CPU time depends on the
machine, so the test suite leaves it out and a developer passes --cpu 2).
"""
import argparse
import os
import struct
import subprocess
import sys
import tempfile

MAX_SIDE = 16384
MAX_PIXELS = 1 << 27
MB = 1 << 20


# --- BMP -------------------------------------------------------------------

def bmp(width, height, bits, compression=0, pixels=b"", palette_entries=0, size=None):
    palette = b"\x00\x00\x00\x00" * palette_entries
    offset = 14 + 40 + len(palette)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, 0, 0, 0,
                       palette_entries, 0)
    head = b"BM" + struct.pack("<IHHI", size or offset + len(pixels), 0, 0, offset)
    return head + info + palette + pixels


def rle_fill(width, height, value, four_bit=False):
    """Rows of runs of 255 pixels: 2 bytes draw 255 pixels."""
    row = bytearray()
    left = width
    while left > 0:
        n = min(255, left)
        row += bytes([n, value])
        left -= n
    row += b"\x00\x00"
    return bytes(row) * height + b"\x00\x01"


# --- JPEG ------------------------------------------------------------------

def segment(marker, payload):
    return bytes([0xFF, marker]) + struct.pack(">H", len(payload) + 2) + payload


def frame(kind, width, height, components):
    payload = struct.pack(">BHHB", 8, height, width, components)
    payload += b"".join(bytes([c + 1, 0x11, 0]) for c in range(components))
    return segment(kind, payload)


def one_code_table(table_class, symbol):
    """A Huffman table whose only code, "0", stands for symbol."""
    return segment(0xC4, bytes([table_class << 4]) + bytes([1] + [0] * 15) + bytes([symbol]))


def scan(components, ss, se):
    payload = bytes([len(components)]) + b"".join(bytes([c + 1, 0]) for c in components)
    return segment(0xDA, payload + bytes([ss, se, 0]))


def stuffed(bits):
    """Entropy-coded bytes of a bit string, 1-padded, FF followed by 00."""
    bits += "1" * (-len(bits) % 8)
    out = bytearray()
    for i in range(0, len(bits), 8):
        byte = int(bits[i:i + 8], 2)
        out.append(byte)
        if byte == 0xFF:
            out.append(0)
    return bytes(out)


def jpeg_start(kind, width, height, components):
    return (b"\xFF\xD8" + segment(0xDB, b"\x00" + b"\x01" * 64) +
            frame(kind, width, height, components) + one_code_table(0, 0))


def blocks(width, height):
    return ((width + 7) // 8) * ((height + 7) // 8)


def baseline(width, height, components, data_bytes):
    """Every block is DC 0 and end of block: 2 bits; data_bytes of it are kept."""
    head = jpeg_start(0xC0, width, height, components) + one_code_table(1, 0x00)
    need = (2 * blocks(width, height) * components + 7) // 8
    return head + scan(range(components), 0, 63) + bytes(min(need, data_bytes)) + b"\xFF\xD9"


def progressive(width, height, components, ac_scans, with_data):
    """A DC scan, then ac_scans scans of every component's AC coefficients,
    each one run of empty blocks (or no data at all)."""
    out = bytearray(jpeg_start(0xC2, width, height, components))
    out += one_code_table(1, 0xE0)  # EOBRUN of 2^14 + 14 extra bits
    out += scan(range(components), 0, 0)
    if with_data:
        out += bytes((blocks(width, height) * components + 7) // 8)
    runs = stuffed(("0" + "1" * 14) * (blocks(width, height) // 32767 + 1)) if with_data else b""
    for i in range(ac_scans):
        out += scan([i % components], 1, 63) + runs
    return bytes(out + b"\xFF\xD9")


SMALL_JPEG = baseline(16, 16, 3, 1 << 20)


# --- FITS ------------------------------------------------------------------

def fits_header(cards, end=True):
    """80-character cards, END, blanks to the 2880-byte block."""
    text = "".join(card.ljust(80) for card in cards + (["END"] if end else []))
    return (text + " " * (-len(text) % 2880)).encode("ascii")


def fits_card(key, value):
    return "%-8s= %20s" % (key, value)


def fits_image(bitpix, axes, extension=False):
    first = [fits_card("XTENSION", "'IMAGE   '")] if extension else [fits_card("SIMPLE", "T")]
    cards = first + [fits_card("BITPIX", bitpix), fits_card("NAXIS", len(axes))]
    cards += [fits_card("NAXIS%d" % (i + 1), n) for i, n in enumerate(axes)]
    if extension:
        cards += [fits_card("PCOUNT", 0), fits_card("GCOUNT", 1)]
    return fits_header(cards)


def fits_data(byte_count):
    return bytes(byte_count + (-byte_count % 2880))


SMALL_FITS = fits_image(16, [16, 16]) + fits_data(512)
EMPTY_EXTENSION = fits_header([fits_card("XTENSION", "'BINTABLE'"), fits_card("BITPIX", 8),
                               fits_card("NAXIS", 2), fits_card("NAXIS1", 0),
                               fits_card("NAXIS2", 0), fits_card("PCOUNT", 0),
                               fits_card("GCOUNT", 1), fits_card("TFIELDS", 0)])

# name, bytes (or (bytes, size of the file, zeros after the bytes)),
# expected outcome: "W x H" decoded, or "refused".
CORPUS = [
    ("bmp-limit-32bit-header-only.bmp", bmp(MAX_SIDE, MAX_PIXELS // MAX_SIDE, 32), "16384 x 8192"),
    ("bmp-limit-1bit-header-only.bmp", bmp(MAX_SIDE, MAX_PIXELS // MAX_SIDE, 1, palette_entries=2),
     "16384 x 8192"),
    ("bmp-beyond-limit.bmp", bmp(MAX_SIDE, MAX_SIDE, 24), "refused"),
    ("bmp-rle8-expansion.bmp", bmp(MAX_SIDE, 8192, 8, 1, rle_fill(MAX_SIDE, 8192, 7), 256),
     "16384 x 8192"),
    ("bmp-rle4-expansion.bmp", bmp(MAX_SIDE, 8192, 4, 2, rle_fill(MAX_SIDE, 8192, 0x12), 16),
     "16384 x 8192"),
    ("bmp-rle8-endless-jumps.bmp",
     (bmp(16, 16, 8, 1, b"", 256), 64 << 20, b"\x00\x02\x00\x00"), "16 x 16"),
    ("bmp-truncated-24bit.bmp", bmp(8192, 8192, 24, pixels=bytes(1000)), "8192 x 8192"),
    ("bmp-huge-file-small-picture.bmp", (bmp(16, 16, 24, pixels=bytes(768)), 1 << 30, b""),
     "16 x 16"),
    ("jpeg-limit-baseline-cut.jpg", baseline(MAX_SIDE, 8192, 3, 100), "16384 x 8192"),
    ("jpeg-beyond-limit.jpg", baseline(65535, 65535, 3, 100), "refused"),
    ("jpeg-scan-flood-cut.jpg", progressive(MAX_SIDE, 8192, 3, 1000, False), "refused"),
    ("jpeg-scan-flood-limit.jpg", progressive(MAX_SIDE, 8192, 1, 1000, True), "refused"),
    ("jpeg-scan-flood-middle.jpg", progressive(2048, 2048, 1, 1000, True), "refused"),
    ("jpeg-progressive-limit.jpg", progressive(MAX_SIDE, 8192, 1, 15, True), "16384 x 8192"),
    ("jpeg-scan-flood-small.jpg", progressive(256, 256, 1, 990, True), "256 x 256"),
    ("jpeg-huge-file-small-picture.jpg", (SMALL_JPEG, 1 << 30, b""), "16 x 16"),
    ("jpeg-garbage-before-frame.jpg", b"\xFF\xD8" + bytes(15 * MB) + SMALL_JPEG[2:], "16 x 16"),
    ("fits-limit-header-only.fits", fits_image(16, [MAX_SIDE, MAX_PIXELS // MAX_SIDE]), "refused"),
    ("fits-beyond-limit.fits", (fits_image(8, [MAX_SIDE, MAX_SIDE]), MAX_SIDE * MAX_SIDE + 2880,
                                b""), "refused"),
    ("fits-huge-axes.fits", fits_image(-64, [1 << 40, 1 << 40]), "refused"),
    ("fits-first-plane-of-a-big-cube.fits",
     (fits_image(16, [2048, 2048, 256]), 2880 + 2 * 2048 * 2048 * 256, b""), "2048 x 2048"),
    ("fits-huge-file-small-picture.fits", (SMALL_FITS, 1 << 30, b""), "16 x 16"),
    ("fits-header-without-end.fits",
     (fits_header([fits_card("SIMPLE", "T")], end=False), 64 * MB, b" "), "refused"),
    ("fits-many-empty-extensions.fits",
     fits_image(8, [0]) + EMPTY_EXTENSION * 5000 + fits_image(16, [16, 16], True) +
     fits_data(512), "refused"),
]

# A sound file of several scans makes libjpeg keep every coefficient of the
# picture until its last scan (2 bytes each, 64 a block): memory that the
# decoded picture does not account for and that no reader can spare.
COEFFICIENT_STORE = {"jpeg-progressive-limit.jpg": 2 * MAX_PIXELS}


def write(path, entry):
    if isinstance(entry, bytes):
        with open(path, "wb") as f:
            f.write(entry)
        return
    start, size, pattern = entry
    with open(path, "wb") as f:
        f.write(start)
        if pattern:  # real bytes, written in large pieces
            piece = pattern * ((8 * MB) // len(pattern))
            while f.tell() + len(piece) <= size:
                f.write(piece)
        f.truncate(size)  # the rest sparse: zeros that cost no disk


def make(folder):
    os.makedirs(folder, exist_ok=True)
    for name, entry, _ in CORPUS:
        write(os.path.join(folder, name), entry)


def run_probe(probe, path):
    """The probe's outcome, CPU seconds and peak memory in bytes. The peak is
    the probe's own (the kernel's count for a child includes this script's
    memory from before the exec)."""
    with tempfile.TemporaryFile() as out:
        child = subprocess.Popen([probe, path], stdout=out)
        _, status, usage = os.wait4(child.pid, 0)
        out.seek(0)
        lines = out.read().decode().strip().splitlines()
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0 or len(lines) != 2:
        return "failed (status %d): %s" % (status, lines), 0, 0
    return lines[0], usage.ru_utime + usage.ru_stime, int(lines[1].split()[1]) * 1024


def check(probe, cpu_limit):
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        make(folder)
        print("%-36s %-22s %8s %9s %9s" % ("file", "outcome", "cpu s", "peak MB", "limit MB"))
        for name, _, expected in CORPUS:
            text, cpu, peak = run_probe(probe, os.path.join(folder, name))
            words = text.split()
            outcome = "refused" if words[:1] == ["refused"] else " ".join(words[:3])
            decoded = int(words[3]) if len(words) > 3 and words[0] != "refused" else 0
            limit = 1.5 * decoded + 50 * MB + COEFFICIENT_STORE.get(name, 0)
            wrong = []
            if outcome != expected:
                wrong.append("expected " + expected + ", got " + text)
            if peak > limit:
                wrong.append("too much memory")
            if cpu_limit is not None and cpu > cpu_limit:
                wrong.append("too much CPU time")
            failures += bool(wrong)
            print("%-36s %-22s %8.2f %9.0f %9.0f %s" % (name, outcome, cpu, peak / MB, limit / MB,
                                                       "; ".join(wrong)))
    print("%d passed, %d failed" % (len(CORPUS) - failures, failures))
    return failures == 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = parser.add_subparsers(dest="command", required=True)
    sub.add_parser("make").add_argument("folder")
    checker = sub.add_parser("check")
    checker.add_argument("probe")
    checker.add_argument("--cpu", type=float, help="CPU seconds allowed for each file")
    args = parser.parse_args()
    if args.command == "make":
        make(args.folder)
        return 0
    return 0 if check(args.probe, args.cpu) else 1


if __name__ == "__main__":
    sys.exit(main())
