"""Datasets on a local Dask cluster of worker processes: the bytes depend on
the recipe alone, not on the number of workers or on a killed run restarted;
bad recipes are refused before any work, naming the key."""

import os
import signal
import subprocess
import sys
import time

import pytest
from distributed import Client, LocalCluster

import kalvir
from kalvir import dataset

SYNTH = os.environ["KALVIR_SYNTH"]

RECIPE = """
frames = {frames}
seed = 11
[options]
width = {side}
height = {side}
exposure = {{ uniform = [10, 100] }}
seeing = {{ log-uniform = [1.5, 4.0] }}
sky = {{ normal = [21.0, 0.4], clip = [20, 22] }}
star_density = {{ choice = [500, 20000] }}
rotation = 10
frame = {{ choice = ["light", "light", "dark"] }}
camera_seed = 3
"""


def recipe_text(frames=8, side=96):
    return RECIPE.format(frames=frames, side=side)


def contents(folder):
    return {p.name: p.read_bytes() for p in sorted(folder.iterdir())}


@pytest.fixture(scope="module")
def two_workers():
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                      dashboard_address=None) as cluster, Client(cluster) as client:
        yield client


@pytest.fixture(scope="module")
def reference(tmp_path_factory, two_workers):
    """The dataset of recipe_text(), made once by two workers."""
    out = tmp_path_factory.mktemp("reference")
    made, skipped, _ = dataset.run(dataset.Recipe(recipe_text()), str(out), two_workers)
    assert (made, skipped) == (8, 0)
    return out


def test_one_worker_makes_the_same_bytes_as_two(tmp_path, reference):
    with LocalCluster(n_workers=1, threads_per_worker=1, processes=True,
                      dashboard_address=None) as cluster, Client(cluster) as client:
        dataset.run(dataset.Recipe(recipe_text()), str(tmp_path), client)
    assert contents(tmp_path) == contents(reference)
    assert sum(name.endswith(".fits") for name in contents(reference)) == 8


def test_frames_are_kalvir_synths_frames_for_the_manifests_parameters(tmp_path, reference):
    recipe = dataset.Recipe(recipe_text())
    rows = [line.split(",") for line in (reference / "manifest.csv").read_text().splitlines()]
    kinds = set()
    for index in range(1, recipe.frames + 1):
        options = recipe.parameters(index)
        kinds.add(options["frame"])
        fits_name, stars_name = dataset.frame_files(recipe, index, options)
        args = [SYNTH, "--model", "physical", *kalvir.arguments(**options), "-o", tmp_path / "f.fits"]
        if stars_name:
            args += ["--stars", tmp_path / "f.csv"]
            assert (reference / stars_name).read_bytes() == run_for(args, tmp_path / "f.csv")
        else:
            subprocess.run(args, check=True)
        assert (reference / fits_name).read_bytes() == (tmp_path / "f.fits").read_bytes()
        row = rows[index]
        assert row[:3] == [str(index), fits_name, stars_name]
        assert row[3:3 + len(recipe.columns)] == [kalvir.arguments(**{k: options[k]})[1]
                                                for k in recipe.columns]
    assert kinds == {"light", "dark"}


def run_for(args, output):
    subprocess.run(args, check=True)
    return output.read_bytes()


def test_killed_run_restarted_completes_with_the_same_bytes(tmp_path, two_workers):
    recipe_path = tmp_path / "recipe.toml"
    recipe_path.write_text(recipe_text(frames=40, side=400))
    out = tmp_path / "out"
    command = [sys.executable, "-m", "kalvir.dataset", str(recipe_path), "--out", str(out),
               "--workers", "2"]
    run = subprocess.Popen(command, start_new_session=True, stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL)
    manifest = out / "manifest.csv"
    while run.poll() is None and not (manifest.exists() and
                                      manifest.read_text().count("\n") > 4):
        time.sleep(0.01)
    os.killpg(run.pid, signal.SIGKILL)
    run.wait()
    finished = manifest.read_text().count("\n") - 1
    assert 0 < finished < 40
    # A frame whose file was damaged after it finished is made again.
    damaged = next(out.glob("frame-*.fits"))
    damaged.write_bytes(damaged.read_bytes()[:2880])

    again = subprocess.run(command, capture_output=True, text=True, check=True)
    assert " already finished" in again.stdout
    assert "(40 made" not in again.stdout

    whole = tmp_path / "whole"
    dataset.run(dataset.Recipe(recipe_path.read_text()), str(whole), two_workers)
    assert contents(out) == contents(whole)


# Refusals, each naming the key, before anything is made.
BAD_RECIPES = [
    ("frames = 2\n[options]\nfrobnicate = 1", "options.frobnicate"),
    ("frames = 2\n[options]\nexposure = { uniform = [-5, 10] }", "options.exposure: --exposure"),
    ("frames = 2\n[options]\nwidth = { choice = [64, 16385] }", "options.width"),
    ("frames = 2\n[options]\nseeing = { uniform = [1] }", "options.seeing: uniform takes"),
    ("frames = 2\n[options]\nseeing = { normal = [] }", "options.seeing: normal takes"),
    ("frames = 2\n[options]\nseeing = { log-uniform = [0, 2] }", "options.seeing: log-uniform"),
    ("frames = 2\n[options]\nseeing = { choice = [] }", "options.seeing: choice takes"),
    ("frames = 2\n[options]\nseeing = { }", "options.seeing: a distribution"),
    ("frames = 2\n[options]\nsky = { normal = [21, 1], clip = [22, 23] }", "options.sky: clip"),
    ("frames = 2\n[options]\noutput = 'x.fits'", "options.output"),
    ("seed = 1", "frames"),
    ("frames = 0", "frames"),
    ("frames = 2\nseed = -1", "seed"),
    ("frames = 2\nworkers = 4", "workers: unknown key"),
    ("frames = ", "not TOML"),
]


@pytest.mark.parametrize("text,named", BAD_RECIPES, ids=[n for _, n in BAD_RECIPES])
def test_bad_recipe_is_refused_naming_the_key_and_nothing_is_made(tmp_path, capsys, text, named):
    recipe_path = tmp_path / "recipe.toml"
    recipe_path.write_text(text)
    assert dataset.main([str(recipe_path), "--out", str(tmp_path / "out")]) == 2
    assert named in capsys.readouterr().err
    assert not (tmp_path / "out").exists()
