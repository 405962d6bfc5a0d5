"""Datasets of many physical frames on Dask's distributed scheduler.

    python3 -m kalvir.dataset RECIPE.toml --out DIR [--scheduler ADDRESS] [--workers N]

RECIPE.toml names the number of frames, a dataset seed and, under [options],
each option of kalvir.frame as a value or a distribution:

    frames = 1000
    seed = 7
    [options]
    width = 1024
    exposure = { uniform = [30, 300] }
    seeing = { log-uniform = [1.0, 4.0] }
    sky = { normal = [21.0, 0.4], clip = [19.5, 22.5] }
    star_density = { choice = [500, 2000, 8000] }

Frame i's values, and its seed and noise_seed unless the recipe sets them,
come from (dataset seed, i, option name) alone, through a hash, so the
dataset is the same bytes for any number of workers, any order and any
restart. Each task writes its frame's FITS file and star list into DIR
(each whole or not at all) and returns only their names and checksums; the
manifest DIR/manifest.csv gains a row as each frame finishes and is sorted by
frame at the end. A run started again skips the frames whose manifest row
matches the recipe and whose files match their checksums.
"""

import argparse
import csv
import hashlib
import math
import os
import sys
import time
import tomllib

import kalvir

MANIFEST = "manifest.csv"
_DISTRIBUTIONS = ("uniform", "log-uniform", "normal", "choice")
_DERIVED_SEEDS = ("seed", "noise_seed")
_TOP_KEYS = {"frames", "seed", "options"}


class RecipeError(ValueError):
    """A recipe that cannot be run; the message names the key."""


# Reading and checking the recipe -----------------------------------------------


def _number(key, value):
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise RecipeError(f"{key}: {value!r} is not a number")
    return float(value)


def _pair(key, params, name):
    if not isinstance(params, list) or len(params) != 2:
        raise RecipeError(f"{key}: {name} takes [{_PARAMS[name]}]")
    return _number(key, params[0]), _number(key, params[1])


_PARAMS = {"uniform": "low, high", "log-uniform": "low, high", "normal": "mean, sigma"}


def _distribution(key, table):
    """The checked distribution of an inline table, as (name, parameters)."""
    names = [n for n in table if n in _DISTRIBUTIONS]
    extra = set(table) - set(_DISTRIBUTIONS) - {"clip"}
    if len(names) != 1 or extra:
        raise RecipeError(
            f"{key}: a distribution is one of {', '.join(_DISTRIBUTIONS)}"
            f" (normal may add clip), not {sorted(table)}"
        )
    name = names[0]
    if "clip" in table and name != "normal":
        raise RecipeError(f"{key}: clip is for normal only")
    params = table[name]
    if name == "choice":
        if not isinstance(params, list) or not params:
            raise RecipeError(f"{key}: choice takes a list of one or more values")
        return name, list(params)
    first, second = _pair(key, params, name)
    if name == "normal":
        if not second >= 0 or not math.isfinite(first + second):
            raise RecipeError(f"{key}: normal takes a finite mean and a sigma of 0 or more")
        low, high = _pair(key, table.get("clip", [first - 5 * second, first + 5 * second]), "uniform")
        if not low <= first <= high:
            raise RecipeError(f"{key}: clip [low, high] must hold the mean")
        return name, (first, second, low, high)
    if not (math.isfinite(first) and math.isfinite(second) and first <= second):
        raise RecipeError(f"{key}: {name} takes low <= high, not [{params[0]}, {params[1]}]")
    if name == "log-uniform" and not first > 0:
        raise RecipeError(f"{key}: log-uniform takes a low above 0, not {params[0]}")
    return name, (first, second)


def _extremes(name, params):
    """The values a distribution can reach at its ends."""
    if name == "choice":
        return params
    if name == "normal":
        return [params[2], params[3]]
    return list(params)


def _tidy(value):
    """A drawn number as the recipe would write it: whole floats of whole
    numbers keep no point, so 1024.0 reads as the whole number 1024."""
    return int(value) if isinstance(value, float) and value.is_integer() else value


class Recipe:
    """A dataset recipe: frames, seed, and per option a value or a distribution."""

    def __init__(self, text):
        try:
            data = tomllib.loads(text)
        except tomllib.TOMLDecodeError as e:
            raise RecipeError(f"not TOML: {e}") from None
        for key in sorted(set(data) - _TOP_KEYS):
            raise RecipeError(f"{key}: unknown key (the recipe has frames, seed and [options])")
        frames = data.get("frames")
        if isinstance(frames, bool) or not isinstance(frames, int) or not 1 <= frames <= 10**9:
            raise RecipeError("frames: a whole number of frames from 1 to 10^9 is required")
        seed = data.get("seed", 1)
        if isinstance(seed, bool) or not isinstance(seed, int) or not 0 <= seed < 2**64:
            raise RecipeError("seed: the dataset seed is a whole number from 0 to 2^64-1")
        options = data.get("options", {})
        if not isinstance(options, dict):
            raise RecipeError("options: a table of option = value or distribution")
        known = kalvir.options()
        self.frames = frames
        self.seed = seed
        self.fixed = {}
        self.drawn = {}
        for key, value in options.items():
            where = f"options.{key}"
            if key not in known:
                raise RecipeError(f"{where}: unknown option (kalvir.options() lists them)")
            if isinstance(value, dict):
                self.drawn[key] = _distribution(where, value)
            else:
                self.fixed[key] = value
        # The stars and the noise differ from frame to frame unless the recipe
        # says otherwise.
        self.derived = [s for s in _DERIVED_SEEDS if s not in options]
        self._check_ranges()

    @property
    def columns(self):
        """The parameters of a frame, in the manifest's order."""
        return list(self.fixed) + list(self.drawn) + self.derived

    def _check_ranges(self):
        """Each end of each distribution, and each fixed value, through the
        command line's own checks, with the fixed options beside it."""
        for key in self.fixed:
            self._refuse_if_bad(key, self.fixed)
        for key, (name, params) in self.drawn.items():
            for value in _extremes(name, params):
                self._refuse_if_bad(key, {**self.fixed, key: _tidy(value)})

    def _refuse_if_bad(self, key, options):
        try:
            kalvir.check(**options)
        except (TypeError, ValueError) as e:
            raise RecipeError(f"options.{key}: {e}") from None

    def parameters(self, index):
        """Frame `index`'s options: from (dataset seed, index, name) alone."""
        options = dict(self.fixed)
        for key, (name, params) in self.drawn.items():
            options[key] = _draw(name, params, _uniforms(self.seed, index, key))
        for key in self.derived:
            options[key] = _whole(self.seed, index, key)
        return options


def _digest(seed, index, key):
    return hashlib.blake2b(f"{seed}/{index}/{key}".encode(), digest_size=16).digest()


def _uniforms(seed, index, key):
    """Two numbers in [0, 1), each from 53 bits of the hash."""
    digest = _digest(seed, index, key)
    return [(int.from_bytes(digest[i : i + 8], "little") >> 11) * 2.0**-53 for i in (0, 8)]


def _whole(seed, index, key):
    """A seed of 63 bits, so that readers of the manifest (astropy, pandas)
    take the column as 64-bit integers."""
    return int.from_bytes(_digest(seed, index, key)[:8], "little") >> 1


def _draw(name, params, uniforms):
    u, v = uniforms
    if name == "choice":
        return params[min(int(u * len(params)), len(params) - 1)]
    if name == "uniform":
        low, high = params
        return _tidy(low + (high - low) * u)
    if name == "log-uniform":
        low, high = params
        return _tidy(math.exp(math.log(low) + (math.log(high) - math.log(low)) * u))
    mean, sigma, low, high = params
    # Box-Muller, clipped to the range the recipe's check covered.
    gauss = math.sqrt(-2 * math.log(1 - u)) * math.cos(2 * math.pi * v)
    return _tidy(min(max(mean + sigma * gauss, low), high))


# One frame: the task -----------------------------------------------------------


def file_names(recipe, index):
    digits = max(4, len(str(recipe.frames)))
    stem = f"frame-{index:0{digits}d}"
    return f"{stem}.fits", f"{stem}.csv"


def _sha256(path):
    with open(path, "rb") as f:
        return hashlib.file_digest(f, "sha256").hexdigest()


def _shows_stars(options):
    """Whether the frame has a star list: a light frame; a bias, dark or
    flat has none."""
    return options.get("frame", "light") == "light"


def frame_files(recipe, index, options):
    """The names of frame `index`'s FITS file and star list ("" for none)."""
    fits_name, stars_name = file_names(recipe, index)
    return fits_name, stars_name if _shows_stars(options) else ""


def make_frame(out, index, names, options):
    """Writes one frame's files into `out`; returns its manifest row."""
    fits_name, stars_name = names
    stars_path = os.path.join(out, stars_name) if stars_name else None
    kalvir.write(os.path.join(out, fits_name), stars_path, **options)
    stars = b""
    if stars_path:
        with open(stars_path, "rb") as f:
            stars = f.read()
    return {
        "index": index,
        "fits": fits_name,
        "stars": stars_name,
        "nstars": max(stars.count(b"\n") - 1, 0),
        "fits_sha256": _sha256(os.path.join(out, fits_name)),
        "stars_sha256": hashlib.sha256(stars).hexdigest() if stars_path else "",
    }


# The manifest --------------------------------------------------------------------


def manifest_header(recipe):
    return ["index", "fits", "stars"] + recipe.columns + ["nstars", "fits_sha256", "stars_sha256"]


def _option_texts(recipe, index):
    """Each parameter as the text handed to the command line ("" for a flag
    left off), which is what the manifest records."""
    options = recipe.parameters(index)
    texts = []
    for key in recipe.columns:
        args = kalvir.arguments(**{key: options[key]})
        texts.append(args[1] if len(args) == 2 else ("True" if args else "False"))
    return texts


def _row(recipe, made):
    index = made["index"]
    return (
        [str(index), made["fits"], made["stars"]]
        + _option_texts(recipe, index)
        + [str(made["nstars"]), made["fits_sha256"], made["stars_sha256"]]
    )


def finished_frames(recipe, out):
    """The manifest's rows that match the recipe and whose files match their
    checksums, by frame index. Rows cut short by a killed run, of another
    recipe or of changed files are not finished."""
    path = os.path.join(out, MANIFEST)
    if not os.path.exists(path):
        return {}
    header = manifest_header(recipe)
    finished = {}
    with open(path, newline="", encoding="utf-8") as f:
        rows = csv.reader(f)
        if next(rows, None) != header:
            return {}
        for row in rows:
            if len(row) != len(header) or not row[0].isdigit():
                continue
            index = int(row[0])
            if not 1 <= index <= recipe.frames:
                continue
            expected = list(frame_files(recipe, index, recipe.parameters(index)))
            if row[1:3] != expected or row[3 : 3 + len(recipe.columns)] != _option_texts(recipe, index):
                continue
            if all(_file_matches(out, name, digest) for name, digest in zip(row[1:3], row[-2:])):
                finished[index] = row
    return finished


def _file_matches(out, name, digest):
    """Whether the file is there with its checksum; no file is asked for
    where the name is empty."""
    if not name:
        return digest == ""
    path = os.path.join(out, name)
    return os.path.exists(path) and _sha256(path) == digest


def _write_manifest(path, header, rows):
    temporary = path + ".part"
    with open(temporary, "w", newline="", encoding="utf-8") as f:
        writer = csv.writer(f, lineterminator="\n")
        writer.writerow(header)
        writer.writerows(rows)
    os.replace(temporary, path)


# Running it -----------------------------------------------------------------------


class Progress:
    """A bar on a terminal, redrawn at most five times a second; elsewhere a
    line at each tenth of the frames."""

    def __init__(self, total, done, stream=sys.stderr):
        self.total, self.done, self.stream = total, done, stream
        self.start = time.monotonic()
        self.made = 0
        self.shown = 0.0
        self.tty = stream.isatty()

    def step(self):
        self.done += 1
        self.made += 1
        now = time.monotonic()
        rate = self.made / max(now - self.start, 1e-9)
        if self.tty and (now - self.shown > 0.2 or self.done == self.total):
            filled = 30 * self.done // self.total
            self.stream.write(
                f"\r[{'#' * filled}{'.' * (30 - filled)}] {self.done}/{self.total} frames"
                f"  {rate:.1f} frames/s"
            )
            self.shown = now
        elif not self.tty and self.done * 10 // self.total != (self.done - 1) * 10 // self.total:
            self.stream.write(f"{self.done}/{self.total} frames, {rate:.1f} frames/s\n")
        self.stream.flush()

    def close(self):
        if self.tty:
            self.stream.write("\n")


def run(recipe, out, client, window=None):
    """Makes the frames of `recipe` not yet finished in `out` on the Dask
    client's workers; returns (frames made, frames skipped, stars)."""
    from distributed import as_completed

    os.makedirs(out, exist_ok=True)
    header = manifest_header(recipe)
    finished = finished_frames(recipe, out)
    path = os.path.join(out, MANIFEST)
    rows = dict(finished)
    _write_manifest(path, header, [rows[i] for i in sorted(rows)])
    todo = iter(i for i in range(1, recipe.frames + 1) if i not in finished)
    progress = Progress(recipe.frames, len(finished))
    # A bounded number of tasks in flight, so a million frames are not a
    # million futures at once.
    window = window or max(16, 4 * sum(client.nthreads().values()))

    def submit(index):
        options = recipe.parameters(index)
        return client.submit(
            make_frame, out, index, frame_files(recipe, index, options), _with_threads(options),
            key=f"frame-{index}", pure=False,
        )

    pending = as_completed([submit(i) for _, i in zip(range(window), todo)])
    with open(path, "a", newline="", encoding="utf-8") as manifest:
        writer = csv.writer(manifest, lineterminator="\n")
        for future in pending:
            try:
                made = future.result()
            except Exception as e:
                raise RuntimeError(f"{future.key}: {e}") from e
            row = _row(recipe, made)
            rows[made["index"]] = row
            writer.writerow(row)
            manifest.flush()
            progress.step()
            following = next(todo, None)
            if following is not None:
                pending.add(submit(following))
    progress.close()
    _write_manifest(path, header, [rows[i] for i in sorted(rows)])
    stars = sum(int(row[-3]) for row in rows.values())
    return recipe.frames - len(finished), len(finished), stars


def _with_threads(options):
    """One thread per frame unless the recipe says otherwise: the workers
    share the machine's cores, and the bytes do not depend on it."""
    return {"threads": 1, **options}


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="python3 -m kalvir.dataset",
        description="Makes a dataset of physical frames that a TOML recipe describes.",
    )
    parser.add_argument("recipe", help="the dataset's TOML recipe")
    parser.add_argument("--out", required=True, help="the output folder")
    parser.add_argument("--scheduler", help="address of a running Dask scheduler")
    parser.add_argument(
        "--workers", type=int, default=os.cpu_count(),
        help="worker processes of the local cluster (the machine's cores)",
    )
    args = parser.parse_args(argv)
    try:
        with open(args.recipe, encoding="utf-8") as f:
            recipe = Recipe(f.read())
    except (OSError, RecipeError) as e:
        print(f"kalvir.dataset: {args.recipe}: {e}", file=sys.stderr)
        return 2
    if args.workers < 1:
        parser.error("--workers takes 1 or more")

    from distributed import Client, LocalCluster

    if args.scheduler:
        client = Client(args.scheduler)
        cluster = None
    else:
        cluster = LocalCluster(
            n_workers=args.workers, threads_per_worker=1, processes=True,
            dashboard_address=None,
        )
        client = Client(cluster)
    start = time.monotonic()
    try:
        made, skipped, stars = run(recipe, args.out, client)
    except Exception as e:  # a frame the model refused, a full disk
        print(f"kalvir.dataset: {e}", file=sys.stderr)
        return 1
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    # The time of the frames, not of starting the cluster.
    seconds = time.monotonic() - start
    print(
        f"{recipe.frames} frames ({made} made, {skipped} already finished), {stars} stars,"
        f" {seconds:.1f} s, {made / seconds:.2f} frames/s"
    )
    return 0


if __name__ == "__main__":
    sys.exit(main())
