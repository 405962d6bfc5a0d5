#!/usr/bin/env python3
"""Checks that the folders' include arrows point one way.

- platform/core/ includes nothing of ours, platform/qt/ only platform/core/;
- each folder includes only from the folders it may use (ALLOWED);
- a file that its folder's README marks "core" includes no Qt header,
  directly or through our headers, and of our folders' files only core
  ones, so the core builds and runs without Qt; in a folder without a Qt
  part (QT_FREE) every file is marked core;
- nothing outside tests/ includes the tests' code, except that bench/ may
  use the test-support library (tests/support);
- every source file outside tests/ lies in a folder of ALLOWED and is in
  that folder's README table.

Usage: check-arrows.py REPOSITORY_ROOT. Prints one line per fault and exits
1 when there is any.
"""
import re
import sys
from pathlib import Path

PLATFORM = {"platform/core", "platform/qt"}
ALLOWED = {
    "platform/core": set(),
    "platform/qt": {"platform/core"},
    "resources": set(),
    "zoom": PLATFORM | {"document"},
    "document": PLATFORM | {"zoom"},
    "imagefiles": PLATFORM | {"document"},
    "simulation/shared": {"platform/core"},
    "simulation/kalvir": {"platform/core", "simulation/shared"},
    "simulation/physical": {"platform/core", "simulation/shared"},
    "settings": {"platform/core", "simulation/shared"},
    "starfield": PLATFORM | {"document", "settings", "simulation/shared", "simulation/kalvir"},
    "display": PLATFORM | {"document"},
    "camera": PLATFORM
    | {"document", "tools", "simulation/shared", "simulation/physical", "settings"},
    "app": PLATFORM
    | {"document", "imagefiles", "zoom", "starfield", "settings", "resources", "camera", "display"},
    "tools": {"platform/core", "simulation/shared", "simulation/kalvir", "simulation/physical"}
    | {"settings"},
    "python": {"platform/core", "simulation/shared", "simulation/physical", "tools"},
    "fuzz": {"platform/core"},
    "bench": PLATFORM
    | {"document", "imagefiles", "zoom", "settings", "starfield", "app", "support"}
    | {"simulation/shared", "simulation/kalvir", "simulation/physical"},
}
# Folders without a Qt part: every file of theirs is core.
QT_FREE = {"platform/core", "settings", "tools", "python"} | {
    "simulation/shared",
    "simulation/kalvir",
    "simulation/physical",
}
SOURCE_SUFFIXES = {".h", ".cpp", ".c"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
QT_HEADER = re.compile(r"^Q[A-Za-z]*$|^Qt[A-Za-z]*/")


def sources(folder):
    """The source files of one folder, not of its subfolders."""
    return sorted(p for p in folder.glob("*") if p.suffix in SOURCE_SUFFIXES and p.is_file())


def all_sources(root):
    """Every source file of the repository outside tests/ and the build folders."""
    for path in root.rglob("*"):
        top = path.relative_to(root).parts[0]
        if top == "tests" or top.startswith(("build", ".")):
            continue
        if path.suffix in SOURCE_SUFFIXES and path.is_file():
            yield path


def readme_parts(folder):
    """File path -> "core", "Qt" or "" for each file the README's table names."""
    parts = {}
    readme = folder / "README.md"
    if not readme.exists():
        return None
    for line in readme.read_text(encoding="utf-8").splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) < 3 or not cells[0].startswith("`"):
            continue
        for name in re.findall(r"`([^`]+)`", cells[0]):
            stem, _, rest = name.partition("/")
            names = [stem] + [Path(stem).stem + alt for alt in rest.split("/") if alt]
            for n in names:
                parts[folder / n] = cells[1]
                if n.endswith(".h"):
                    for suffix in (".cpp", ".c"):
                        parts[folder / (n[:-2] + suffix)] = cells[1]
    return parts


def resolve(root, path, target):
    """Our file that an include names, or None for a system or generated header."""
    for candidate in (path.parent / target, root / target, root / "tests" / target):
        if candidate.is_file():
            return candidate.resolve()
    return None


def includes(root, path):
    """(bracket, target, our file or None) for each include of the file."""
    text = path.read_text(encoding="utf-8", errors="replace")
    for bracket, target in INCLUDE.findall(text):
        yield bracket, target, resolve(root, path, target) if bracket == '"' else None


def qt_reached(root, path, seen=None):
    """The first Qt header that the file includes, directly or through ours."""
    seen = set() if seen is None else seen
    if path in seen:
        return None
    seen.add(path)
    for bracket, target, ours in includes(root, path):
        if bracket == "<" and QT_HEADER.match(target):
            return target
        if ours is not None and (found := qt_reached(root, ours, seen)):
            return found
    return None


def folder_of(root, path):
    """The folder of ALLOWED that holds the file, or "support", "tests" or None."""
    rel = path.relative_to(root).parts
    if rel[0] == "tests":
        return "support" if len(rel) > 1 and rel[1] == "support" else "tests"
    folder = "/".join(rel[:-1])
    return folder if folder in ALLOWED else None


def main():
    root = Path(sys.argv[1]).resolve()
    faults = []
    for path in all_sources(root):
        if folder_of(root, path.resolve()) is None:
            faults.append(f"{path.relative_to(root)}: in no folder of the map")
    core = set()
    for name in ALLOWED:
        parts = readme_parts(root / name)
        if parts is None:
            continue
        for path in sources(root / name):
            if path not in parts:
                faults.append(f"{path.relative_to(root)}: not in {name}/README.md")
            elif parts[path] == "core":
                core.add(path.resolve())
            elif name in QT_FREE:
                faults.append(f"{path.relative_to(root)}: {name}/ has no Qt part, yet not core")

    for name, allowed in ALLOWED.items():
        for path in sources(root / name):
            is_core = path.resolve() in core
            if is_core and (qt := qt_reached(root, path.resolve())):
                faults.append(f"{path.relative_to(root)}: a core file, reaches the Qt header {qt}")
            for _, target, ours in includes(root, path):
                if ours is None:
                    continue
                where = f"{path.relative_to(root)}: includes {target}"
                used = folder_of(root, ours)
                if used != name and used not in allowed:
                    faults.append(f"{where}: {name}/ may not use {used}/")
                if is_core and used not in ("support", "tests") and ours not in core:
                    faults.append(f"{where}, not a core file, in a core file")

    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
