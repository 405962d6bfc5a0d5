# Sourced by ./run and ./test: installs the Debian packages that the build and
# the tests need when any is missing, then configures and builds into build/.

kalvir_packages=(
  cmake make g++ pkg-config
  qt6-base-dev libjpeg62-turbo-dev libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev
  fonts-noto-cjk
  xvfb xauth xdotool xclip openbox x11-utils imagemagick python3-pil
  desktop-file-utils
  libcfitsio-dev fitsverify python3-astropy source-extractor
)

kalvir_install_missing() {
  local missing=()
  local p
  for p in "${kalvir_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}

kalvir_build() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build build -j"$(nproc)"
}
