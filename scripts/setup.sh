#!/usr/bin/env bash
# Installs everything this project needs on a Debian 12 machine, for both build trees:
# Debian packages, then the built dependencies of scripts/deps/ in the machine's cache
# (the OBS Studio 30.2.3 application, whose libobs and frontend API the plugin builds against
# and the tests run, Debian's LZ4 source for the Windows tree, libobs 30.2.3 built for Windows,
# a Wine prefix). Idempotent: each
# step checks first and returns at once when its work is already done. Needs root for the
# package step only.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
source "$TV_ROOT/scripts/deps/obs-studio.sh"
source "$TV_ROOT/scripts/deps/lz4.sh"
source "$TV_ROOT/scripts/deps/obs-windows.sh"
source "$TV_ROOT/scripts/deps/wine-prefix.sh"

PACKAGES=(
  # both trees
  g++ cmake ninja-build pkg-config python3 ca-certificates xz-utils debian-archive-keyring
  # native tree: engine dependencies, tests, benchmarks, fuzzing
  liblz4-dev nlohmann-json3-dev libgtest-dev libgmock-dev googletest libbenchmark-dev
  libcairo2-dev  # native tree: the demo's storyboard
  ffmpeg  # native tree: the demo in OBS Studio decodes OBS's own recording
  # native tree: OBS Studio and its libobs, built and run headless
  "${OBS_APP_PACKAGES[@]}"
  # Windows tree: cross compiler, Wine, a display for GUI tests
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 xvfb xauth
  bzip2  # Windows tree: libobs for Windows unpacks Debian's zlib source
  # Windows tree: the installer package (msibuild, msidump, gcab; the summary through libmsi)
  msitools gcab gir1.2-libmsi-1.0 python3-gi
)

# Points .deps/NAME of the checkout at a cache entry, for CMake.
link_dep() {
  mkdir -p "$TV_DEPS"
  ln -sfn "$2" "$TV_DEPS/$1"
}

tv_install_packages "${PACKAGES[@]}"
tv_cache_build build_obs_studio "$TV_OBS_STUDIO"
tv_cache_build build_lz4 "$TV_LZ4_SRC"
tv_cache_build build_obs_windows "$TV_OBS_WINDOWS"
tv_cache_build build_wine_prefix "$WINEPREFIX"
link_dep obs-studio "$TV_OBS_STUDIO"
link_dep lz4 "$TV_LZ4_SRC"
link_dep obs-windows "$TV_OBS_WINDOWS"
