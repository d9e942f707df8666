#!/usr/bin/env bash
# Installs everything this project needs on a Debian 12 machine, for both build trees:
# Debian packages, then the built dependencies of scripts/deps/ in the machine's cache
# (the OBS Studio 30.2.3 application, whose libobs and frontend API the plugin builds against
# and the tests run, Debian's LZ4 source for the Windows tree, libobs 30.2.3 built for Windows,
# a Debian 13 userland with Wine 10 and its Wine prefix, libobs's Direct3D 11 renderer for
# Windows). Idempotent: each step checks first and returns at once when its work is already
# done. Needs root: for the package step, and the userland is made with debootstrap and
# entered with chroot (scripts/deps/trixie.sh says why).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
source "$TV_ROOT/scripts/deps/obs-studio.sh"
source "$TV_ROOT/scripts/deps/lz4.sh"
source "$TV_ROOT/scripts/deps/obs-windows.sh"
source "$TV_ROOT/scripts/deps/obs-d3d11.sh"
source "$TV_ROOT/scripts/deps/trixie.sh"
source "$TV_ROOT/scripts/deps/wine10-prefix.sh"
source "$TV_ROOT/scripts/deps/benchmark-windows.sh"

PACKAGES=(
  # both trees
  g++ cmake ninja-build pkg-config python3 ca-certificates xz-utils debian-archive-keyring
  # native tree: engine dependencies, tests, benchmarks, fuzzing
  liblz4-dev nlohmann-json3-dev libgtest-dev libgmock-dev googletest libbenchmark-dev
  libcairo2-dev  # native tree: the demo's storyboard
  ffmpeg  # native tree: the demo in OBS Studio decodes OBS's own recording
  # native tree: OBS Studio and its libobs, built and run headless
  "${OBS_APP_PACKAGES[@]}"
  # Windows tree: cross compiler, a display for GUI tests, the Debian 13 userland whose Wine 10
  # runs the tests (scripts/deps/trixie.sh)
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 xvfb xauth debootstrap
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
tv_cache_build build_obs_d3d11 "$TV_OBS_D3D11"
tv_cache_build build_trixie "$TV_TRIXIE"
tv_cache_build build_wine10_prefix "$TV_WINE10_PREFIX"
tv_cache_build build_benchmark_windows "$TV_BENCHMARK_WINDOWS"
link_dep obs-studio "$TV_OBS_STUDIO"
link_dep lz4 "$TV_LZ4_SRC"
# libobs for Windows with both renderers: the obs-windows entry and libobs-d3d11.dll.
link_dep obs-windows "$TV_OBS_D3D11"
link_dep benchmark-windows "$TV_BENCHMARK_WINDOWS"
