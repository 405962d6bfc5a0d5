#!/usr/bin/env bash
# Fetches Debian's source package of libjpeg-turbo, the version the program
# links, so that the fuzz build can compile the library itself with the
# fuzzing and sanitizer flags. apt-get source needs deb-src entries, which a
# Debian machine usually lacks; rather than adding them to the machine's
# configuration, the script gives apt a private one inside the folder: the
# machine's Debian archives and suites as deb-src entries, with their own
# package lists and cache. Nothing outside the folder is written, so it runs
# without root too. Prints the unpacked source folder; says why and exits
# non-zero when the source cannot be had, so that the caller can fall back to
# the installed library.
#
#   fuzz/fetch-libjpeg-source.sh [FOLDER]     (default: build-libjpeg-source)
set -euo pipefail
mkdir -p "${1:-build-libjpeg-source}"
dest=$(cd "${1:-build-libjpeg-source}" && pwd)

found=$(find "$dest" -mindepth 1 -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -1)
if [ -n "$found" ]; then
  echo "$found"
  exit 0
fi

# The machine's Debian entries (deb822 files signed by the Debian archive
# keyring, and one-line entries of sources.list), turned into deb-src ones.
apt="$dest/apt"
rm -rf "$apt"
mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial"
for f in /etc/apt/sources.list.d/*.sources; do
  grep -qs '^Types: deb$' "$f" || continue
  grep -q 'debian-archive-keyring' "$f" || continue
  sed 's/^Types: deb$/Types: deb-src/' "$f"
  echo
done >"$apt/sources.list.d/debian-src.sources"
sed -n 's/^deb \(.*debian.*\)$/deb-src \1/p' /etc/apt/sources.list 2>/dev/null >"$apt/sources.list" || true
if ! grep -qs . "$apt/sources.list.d/debian-src.sources" "$apt/sources.list"; then
  echo "no Debian archive in the machine's apt sources" >&2
  exit 1
fi

# Read after the machine's own configuration (apt-get -c), so these paths win
# while its proxies and other settings still apply.
cat >"$apt/apt.conf" <<EOF
Dir::Etc::SourceList "$apt/sources.list";
Dir::Etc::SourceParts "$apt/sources.list.d";
Dir::State::Lists "$apt/lists";
Dir::Cache "$apt/cache";
EOF

if ! apt-get -c "$apt/apt.conf" update -q >&2; then
  echo "apt-get update of the private deb-src entries failed" >&2
  exit 1
fi
if ! (cd "$dest" && apt-get -c "$apt/apt.conf" source -q libjpeg-turbo >&2); then
  echo "apt-get source libjpeg-turbo failed: the fuzz targets use the installed library" >&2
  exit 1
fi
find "$dest" -mindepth 1 -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -1
