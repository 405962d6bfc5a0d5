# Sourced by ./run and ./test: installs the Debian packages that are missing,
# then configures and builds into build/. Running the program needs only the
# first list; the tests, benchmarks, fuzzers and kalvir-synth need the second.

kalvir_run_packages=(
  cmake make g++ pkg-config
  qt6-base-dev libjpeg62-turbo-dev libgl-dev libxcb1-dev
  fonts-noto-cjk libcfitsio-dev
)

kalvir_test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 clang-format-14 libclang-rt-14-dev dpkg-dev
  xvfb xauth xdotool xclip openbox x11-utils imagemagick python3-pil
  desktop-file-utils locales-all
  fitsverify python3-astropy source-extractor python3-photutils python3-scipy
  python3-ccdproc python3-astroscrappy python3-reproject
  pybind11-dev python3-pybind11 python3-dev python3-numpy python3-distributed python3-pytest
)

# Installs those of the named packages that are not installed yet.
kalvir_install_missing() {
  local missing=()
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# Configures build/ with the given options, then builds the given targets
# (everything when none is named): kalvir_build "-DOPTION=..." -- target...
kalvir_build() {
  local options=() targets=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do options+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  targets=("$@")
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
  if [ ${#targets[@]} -eq 0 ]; then
    cmake --build build -j"$(nproc)"
  else
    cmake --build build -j"$(nproc)" --target "${targets[@]}"
  fi
}
