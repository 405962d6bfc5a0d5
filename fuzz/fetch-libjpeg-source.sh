#!/usr/bin/env bash
# Fetches Debian's source package of libjpeg-turbo, the version the program
# links, so that the fuzz build can compile the library itself with the
# fuzzing and sanitizer flags. apt-get source needs deb-src entries: when apt
# has none, one is added for each configured Debian archive (the same
# archives and suites, as sources). Prints the unpacked source folder; says
# why and exits non-zero when the source cannot be had, so that the caller
# can fall back to the installed library.
#
#   fuzz/fetch-libjpeg-source.sh [FOLDER]     (default: build-libjpeg-source)
set -euo pipefail
mkdir -p "${1:-build-libjpeg-source}"
dest=$(cd "${1:-build-libjpeg-source}" && pwd)
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

found=$(find "$dest" -mindepth 1 -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -1)
if [ -n "$found" ]; then
  echo "$found"
  exit 0
fi

if ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  list=/etc/apt/sources.list.d/kalvir-deb-src.sources
  {
    for f in /etc/apt/sources.list.d/*.sources; do
      grep -qs '^Types: deb$' "$f" || continue
      grep -q 'debian-archive-keyring' "$f" || continue
      sed 's/^Types: deb$/Types: deb-src/' "$f"
      echo
    done
  } | $sudo tee "$list.new" >/dev/null
  legacy=$(sed -n 's/^deb \(.*debian.*\)$/deb-src \1/p' /etc/apt/sources.list 2>/dev/null || true)
  [ -z "$legacy" ] || echo "$legacy" | $sudo tee /etc/apt/sources.list.d/kalvir-deb-src.list >/dev/null
  $sudo mv "$list.new" "$list"
  $sudo apt-get update -q >&2 || { echo "apt-get update failed" >&2; exit 1; }
fi

if ! (cd "$dest" && apt-get source -q libjpeg-turbo >&2); then
  echo "apt-get source libjpeg-turbo failed: the fuzz targets use the installed library" >&2
  exit 1
fi
find "$dest" -mindepth 1 -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -1
