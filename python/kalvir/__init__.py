"""KALVIR's physical camera frames from Python.

``kalvir.frame(**options)`` makes the frame that ``kalvir-synth --model
physical`` makes for the same options, in memory: the keyword arguments are
the command line's long options in Python style (``--read-noise 5`` is
``read_noise=5``, ``--noiseless`` is ``noiseless=True``, ``--center 10,20``
is ``center=(10, 20)``), read by the command's own option table, so their
defaults, ranges and refusals are the command's. ``kalvir.options()`` lists
them.

``kalvir.write(output, stars=None, **options)`` writes the files
``kalvir-synth`` writes, byte for byte. ``python3 -m kalvir.dataset`` makes
datasets of many frames (see kalvir/dataset.py).
"""

import os
from typing import NamedTuple

import numpy as np
from astropy import units as u
from astropy.io import fits
from astropy.table import Table

from . import _kalvir

__version__ = _kalvir.version

# Python name -> (command-line name, whether it takes a value, help).
_OPTIONS = {
    name[2:].replace("-", "_"): (name, takes_value, help_text)
    for name, takes_value, help_text in _kalvir.options()
}

# The star list's columns with a unit; the others are counts, flags or ratios.
_UNITS = {
    "x": u.pix,
    "y": u.pix,
    "mag": u.mag,
    "electrons": u.electron,
    "peak_electrons": u.electron,
    "fwhm_px": u.pix,
    "electrons_in_frame": u.electron,
    "ra": u.deg,
    "dec": u.deg,
}
_WHOLE_NUMBER_COLUMNS = {"id", "saturates", "edge", "catalog_row"}


class Frame(NamedTuple):
    """One frame: ``data`` (uint16 counts in ADU, or float32 expected
    electrons with ``noiseless=True``), indexed ``data[y - 1, x - 1]`` in
    FITS pixel coordinates, so row 0 is the bottom of the frame as in the
    FITS file; ``header`` (the file's keywords, WCS included); ``stars``
    (the star list, one row per star, with units)."""

    data: np.ndarray
    header: fits.Header
    stars: Table


def options():
    """{keyword: help} for every keyword ``frame`` takes."""
    return {name: help_text for name, (_, _, help_text) in _OPTIONS.items()}


def _text(value):
    """An option's value as the command line's text: floats in their
    shortest exact form, sequences joined with commas."""
    if isinstance(value, float):
        return float.__repr__(value)
    if isinstance(value, (tuple, list)):
        return ",".join(_text(v) for v in value)
    return str(value)


def arguments(**options):
    """The kalvir-synth arguments (after ``--model physical``) that give
    the same frame as ``frame(**options)``. Raises TypeError for a keyword
    that is not an option."""
    args = []
    for key, value in options.items():
        try:
            name, takes_value, _ = _OPTIONS[key]
        except KeyError:
            raise TypeError(f"unexpected keyword argument '{key}'") from None
        if takes_value:
            args += [name, _text(value)]
        elif not isinstance(value, (bool, np.bool_)):
            raise TypeError(f"{key} is True or False, not {value!r}")
        elif value:
            args.append(name)
    return args


def check(**options):
    """Raises what ``frame`` raises for the options, without exposing the
    frame: the options are read and the stars placed, nothing more."""
    _kalvir.check(arguments(**options))


def _header(cards):
    header = fits.Header()
    for keyword, value, comment in cards:
        header.append(fits.Card(keyword, value, comment), end=True)
    return header


def _star_table(csv):
    names = csv.partition("\n")[0].split(",")
    if csv.count("\n") <= 1:
        dtypes = [np.int64 if n in _WHOLE_NUMBER_COLUMNS else np.float64 for n in names]
        table = Table(names=names, dtype=dtypes)
    else:
        table = Table.read(csv, format="ascii.csv", guess=False)
    for name in names:
        if name in _UNITS:
            table[name].unit = _UNITS[name]
    return table


def frame(**options):
    """The frame kalvir-synth --model physical makes for these options, as
    a Frame (data, header, stars). No file is written; ``data`` is the
    frame's own memory. The work runs without the GIL on ``threads``
    threads (the machine's by default); the values do not depend on it.

    Raises TypeError for an unknown keyword, ValueError with the command
    line's message for a value it refuses, OSError for a catalogue that
    cannot be read, MemoryError."""
    data, cards, stars = _kalvir.frame(arguments(**options))
    return Frame(data, _header(cards), _star_table(stars))


def write(output, stars=None, **options):
    """Writes the files kalvir-synth --model physical writes for the options
    with ``-o output`` (FITS, or a BMP or JPEG preview, by the extension) and
    ``--stars stars``, byte for byte, each whole or not at all. Raises what
    ``frame`` raises, ValueError for an output of no known format, and
    OSError when a file cannot be written."""
    _kalvir.write(arguments(**options), os.fspath(output), "" if stars is None else os.fspath(stars))
