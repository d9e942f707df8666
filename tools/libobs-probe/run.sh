#!/usr/bin/env bash
# Usage: tools/libobs-probe/run.sh PREFIX
# Compiles the probe against a prefix built by scripts/deps/obs-windows.sh and runs it under
# the project's Wine prefix on a display of its own, from the folder of obs.dll (libobs finds
# its effect files from there and loads libobs-opengl.dll from there). The prefix stays as it
# is: the program is built in a scratch folder.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/env.sh"
prefix=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
x86_64-w64-mingw32-g++-posix -std=c++17 -O1 -g -I"$prefix/include/obs" \
  "$TV_ROOT/tools/libobs-probe/libobs_probe.cpp" -o "$scratch/libobs-probe.exe" \
  "$prefix/lib/libobs.dll.a" -static
cd "$prefix/bin/64bit"
TV_WINE_DISPLAY=1 "$TV_ROOT/scripts/wine-run.sh" "$scratch/libobs-probe.exe"
