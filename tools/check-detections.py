#!/usr/bin/python3
"""Checks kalvir-synth's list of stars against an independent detector.

Renders a 4000 x 4000 picture with the default settings as FITS together with
its star list, runs Source Extractor on the FITS file, and matches the
detections with the listed stars one to one, brightest star first, each to
the nearest free detection within a few pixels. Prints the recall for the
stars of at least a given brightness E and the median position error.

Positions: the list gives a star's column and row counted from 0 at the top
left; FITS counts from 1 at the bottom left, so a star at column x, row y of a
picture H rows high is expected at (x + 1, H - y) in the detector's pixels.

Run with the Debian interpreter (numpy comes with python3-numpy):
    /usr/bin/python3 tools/check-detections.py [--min-brightness 200] [-- OPTIONS]
OPTIONS go to kalvir-synth after -X 4000 -Y 4000, for instance -- --index 2.
"""

import argparse
import csv
import math
import os
import shutil
import subprocess
import sys
import tempfile

import numpy

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_SYNTH = os.path.join(HERE, '..', 'build', 'bin', 'kalvir-synth')
BACKGROUND = 30  # the picture's flat background level
PARAMETERS = ['X_IMAGE', 'Y_IMAGE', 'FLUX_AUTO', 'FLAGS']
BANDS = [(1, 10), (10, 50), (50, 200), (200, 1000), (1000, None)]


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--synth', default=DEFAULT_SYNTH, help='the kalvir-synth executable')
    parser.add_argument('--min-brightness', type=int, default=200,
                        help='stars of at least this E count for the recall (200)')
    parser.add_argument('--match-radius', type=float, default=2.0,
                        help='largest distance of a match, in pixels (2)')
    parser.add_argument('--detect-threshold', type=float, default=5.0,
                        help='detection threshold above the background, in grey levels (5)')
    parser.add_argument('--min-recall', type=float,
                        help='exit with status 1 when the recall is below this fraction')
    parser.add_argument('--keep', help='keep the picture, lists and catalogue in this folder')
    parser.add_argument('synth_options', nargs='*', help='more options for kalvir-synth')
    return parser.parse_args()


def find_detector():
    for name in ('source-extractor', 'sex'):
        path = shutil.which(name)
        if path:
            return path
    sys.exit('check-detections: Source Extractor is not installed '
             '(Debian package source-extractor)')


def fits_height(path):
    """NAXIS2 from the primary header, read card by card."""
    with open(path, 'rb') as fits:
        while True:
            card = fits.read(80).decode('ascii')
            if not card or card.startswith('END'):
                sys.exit('check-detections: no NAXIS2 in ' + path)
            if card.startswith('NAXIS2  ='):
                return int(card[10:].split('/')[0])


def render(synth, folder, options):
    picture = os.path.join(folder, 'field.fits')
    stars = os.path.join(folder, 'stars.csv')
    command = [synth, '-X', '4000', '-Y', '4000', *options, '-o', picture, '--stars', stars]
    subprocess.run(command, check=True)
    return picture, stars


def detect(detector, picture, folder, threshold):
    """Source Extractor on the noiseless picture: the background is known and
    flat, so it is given, and the threshold is absolute."""
    parameters = os.path.join(folder, 'detections.param')
    catalogue = os.path.join(folder, 'detections.txt')
    with open(parameters, 'w') as out:
        out.write('\n'.join(PARAMETERS) + '\n')
    subprocess.run([detector, picture, '-c', '/dev/null',
                    '-PARAMETERS_NAME', parameters,
                    '-CATALOG_NAME', catalogue, '-CATALOG_TYPE', 'ASCII_HEAD',
                    '-BACK_TYPE', 'MANUAL', '-BACK_VALUE', str(BACKGROUND),
                    '-THRESH_TYPE', 'ABSOLUTE',
                    '-DETECT_THRESH', str(threshold), '-ANALYSIS_THRESH', str(threshold),
                    '-DETECT_MINAREA', '1', '-FILTER', 'N', '-SATUR_LEVEL', '255',
                    '-CHECKIMAGE_TYPE', 'NONE', '-VERBOSE_TYPE', 'QUIET'], check=True)
    rows = [line.split() for line in open(catalogue) if not line.startswith('#')]
    return numpy.array([[float(row[0]), float(row[1])] for row in rows]).reshape(-1, 2)


def read_stars(path, height):
    """Stars that light the picture, as (E, expected FITS x, expected FITS y)."""
    with open(path, newline='') as table:
        return [(int(row['brightness']), int(row['x']) + 1.0, height - int(row['y']))
                for row in csv.DictReader(table) if row['reaches'] == '1']


def match(stars, detections, radius):
    """One to one, brightest star first, each to the nearest free detection
    within the radius. Returns (E, distance or None) per star."""
    cells = {}
    for index, (x, y) in enumerate(detections):
        cells.setdefault((int(x // radius), int(y // radius)), []).append(index)
    taken = set()
    results = []
    for brightness, x, y in sorted(stars, key=lambda star: -star[0]):
        cx, cy = int(x // radius), int(y // radius)
        best, best_distance = None, None
        for i in (cx - 1, cx, cx + 1):
            for j in (cy - 1, cy, cy + 1):
                for index in cells.get((i, j), ()):
                    if index in taken:
                        continue
                    distance = math.dist((x, y), detections[index])
                    if distance <= radius and (best is None or distance < best_distance):
                        best, best_distance = index, distance
        if best is not None:
            taken.add(best)
        results.append((brightness, best_distance))
    return results, len(detections) - len(taken)


def band_name(low, high):
    return f'E >= {low}' if high is None else f'{low} <= E < {high}'


def report(results, unmatched, minimum):
    print(f'{"stars":>22}  found  recall  median error')
    for low, high in BANDS:
        band = [d for e, d in results if e >= low and (high is None or e < high)]
        found = [d for d in band if d is not None]
        if band:
            print(f'{band_name(low, high):>22} {len(band):6d} {len(found):6d} '
                  f'{len(found) / len(band):6.1%}  '
                  f'{numpy.median(found) if found else float("nan"):.4f} px')
    chosen = [d for e, d in results if e >= minimum]
    found = [d for d in chosen if d is not None]
    recall = len(found) / len(chosen) if chosen else float('nan')
    print(f'detections matched to no star: {unmatched}')
    print(f'recall for E >= {minimum}: {len(found)} of {len(chosen)} = {recall:.2%}')
    if found:
        print(f'position error: median {numpy.median(found):.4f} px, '
              f'90th percentile {numpy.percentile(found, 90):.4f} px')
    return recall


def main():
    arguments = parse_arguments()
    detector = find_detector()
    folder = arguments.keep or tempfile.mkdtemp(prefix='check-detections-')
    os.makedirs(folder, exist_ok=True)
    try:
        picture, stars = render(arguments.synth, folder, arguments.synth_options)
        detections = detect(detector, picture, folder, arguments.detect_threshold)
        results, unmatched = match(read_stars(stars, fits_height(picture)), detections,
                                   arguments.match_radius)
        recall = report(results, unmatched, arguments.min_brightness)
    finally:
        if not arguments.keep:
            shutil.rmtree(folder, ignore_errors=True)
    if arguments.min_recall is not None and not recall >= arguments.min_recall:
        sys.exit(1)


if __name__ == '__main__':
    main()
