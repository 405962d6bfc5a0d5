"""kalvir.frame against kalvir-synth run as a child process: the same
options give the same pixels, header and star list, and the same refusals."""

import os
import subprocess

import numpy as np
import pytest
from astropy.io import fits
from astropy.table import Table

import kalvir

SYNTH = os.environ["KALVIR_SYNTH"]

# Small frames, each through another part of the model.
FRAMES = {
    "counts": dict(width=96, height=64, exposure=30, star_density=20000),
    "electrons": dict(width=80, height=48, noiseless=True, seeing=3.5, sky=19),
    "binned_turned": dict(
        width=200, height=120, binning=2, rotation=30.5, distortion=0.01,
        center=(150.25, -30.5), seed=2**64 - 1, noise_seed=7, threads=3,
    ),
    "bright_stars": dict(width=64, height=64, bright=2, faint=9, star_density=40000, gain=0.5),
    "third_of_a_sequence": dict(
        width=96, height=96, index=3, dither=4, drift=(6, -3), start="2024-03-01T21:00:00",
        camera_seed=5, star_density=20000, exposure=120,
    ),
    "flat": dict(width=80, height=64, frame="flat", flat_level=20000, camera_seed=5, vignetting=0.3),
    "dark_with_cosmic_rays": dict(
        width=80, height=64, frame="dark", exposure=600, camera_seed=9, cosmic_rate=2,
    ),
}


def synth(tmp_path, options):
    """kalvir-synth's FITS file and star list (a light frame's only) for the
    options."""
    out, stars = tmp_path / "frame.fits", tmp_path / "frame.csv"
    args = ["--model", "physical", *kalvir.arguments(**options), "-o", out]
    if options.get("frame", "light") == "light":
        args += ["--stars", stars]
    subprocess.run([SYNTH, *map(str, args)], check=True)
    return out, stars


@pytest.mark.parametrize("name", FRAMES)
def test_frame_is_the_tools_frame(tmp_path, name):
    options = FRAMES[name]
    made = kalvir.frame(**options)
    fits_path, stars_path = synth(tmp_path, options)

    with fits.open(fits_path) as hdus:
        data, header = hdus[0].data, hdus[0].header
        # The file is big-endian; the array has the machine's byte order.
        assert made.data.dtype == data.dtype.newbyteorder("=")
        assert made.data.shape == data.shape
        assert made.data.tobytes() == data.astype(made.data.dtype).tobytes()
        assert list(made.header) == [k for k in header if k not in fits_structure(header)]
        for keyword, value in made.header.items():
            assert header[keyword] == pytest.approx(value, rel=1e-12), keyword

    if not stars_path.exists():
        assert len(made.stars) == 0  # a calibration frame shows no star
        return
    tool_stars = Table.read(stars_path, format="ascii.csv")
    assert made.stars.colnames == tool_stars.colnames
    assert len(made.stars) > 0
    for column in tool_stars.colnames:
        assert np.array_equal(made.stars[column], tool_stars[column]), column


def fits_structure(header):
    """The cards that describe the file rather than the frame, and the
    FITS writer's own comments."""
    return {"SIMPLE", "BITPIX", "NAXIS", "NAXIS1", "NAXIS2", "EXTEND", "BZERO", "BSCALE", "COMMENT"}


def test_write_gives_the_tools_files(tmp_path):
    options = FRAMES["binned_turned"]
    fits_path, stars_path = synth(tmp_path, options)
    kalvir.write(tmp_path / "module.fits", tmp_path / "module.csv", **options)
    assert (tmp_path / "module.fits").read_bytes() == fits_path.read_bytes()
    assert (tmp_path / "module.csv").read_bytes() == stars_path.read_bytes()


def test_data_is_the_frames_own_memory_and_outlives_the_call():
    made = kalvir.frame(width=64, height=32)
    assert not made.data.flags.owndata
    assert type(made.data.base).__name__ == "PyCapsule"
    data = made.data
    del made
    assert data.shape == (32, 64) and data.dtype == np.uint16
    assert data.min() > 0


def test_star_table_has_units_and_a_frame_without_stars_has_an_empty_table():
    stars = kalvir.frame(width=64, height=64).stars
    assert (str(stars["x"].unit), str(stars["electrons"].unit), str(stars["ra"].unit)) == (
        "pix", "electron", "deg",
    )
    empty = kalvir.frame(width=64, height=64, star_density=0).stars
    assert len(empty) == 0
    assert empty.colnames == stars.colnames
    assert empty["id"].dtype == np.int64 and str(empty["mag"].unit) == "mag"


# Refusals: the command line's own message, word for word.
BAD_VALUES = [
    dict(exposure=-1),
    dict(width="7x"),
    dict(width=16385),
    dict(faint=5, bright=10),
    dict(read_noise=800, full_well=1000),
    dict(threads=0),
    dict(center=(400, 0)),
    dict(seed=-1),
    dict(seeing=float("nan")),
]


@pytest.mark.parametrize("options", BAD_VALUES, ids=lambda o: ",".join(o))
def test_bad_value_raises_the_command_lines_message(tmp_path, options):
    with pytest.raises(ValueError) as raised:
        kalvir.frame(**options)
    args = ["--model", "physical", *kalvir.arguments(**options), "-o", str(tmp_path / "x.fits")]
    tool = subprocess.run([SYNTH, *args], capture_output=True, text=True)
    assert tool.returncode == 2
    assert tool.stderr == f"kalvir-synth: {raised.value} (see kalvir-synth --help)\n"
    assert list(tmp_path.iterdir()) == []


@pytest.mark.parametrize(
    "options",
    [dict(frobnicate=1), dict(output="x.fits"), dict(stars="x.csv"), dict(model="kalvir"),
     dict(noiseless="yes"), dict(density=1000)],
    ids=lambda o: ",".join(f"{k}={v}" for k, v in o.items()),
)
def test_keyword_that_is_no_option_of_a_frame_raises_type_error(options):
    with pytest.raises(TypeError):
        kalvir.frame(**options)


def test_unreadable_catalogue_raises_os_error(tmp_path):
    with pytest.raises(OSError):
        kalvir.frame(width=64, height=64, catalog=tmp_path / "missing.csv")
