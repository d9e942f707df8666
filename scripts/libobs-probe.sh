#!/usr/bin/env bash
# Usage: scripts/libobs-probe.sh PREFIX [MODULE.dll [MODULE_DATA_FOLDER]]
# Compiles the probe (tools/libobs-probe/libobs_probe.cpp) against a prefix built by
# scripts/deps/obs-windows.sh (or obs-d3d11.sh, which has both renderers) and runs it under the
# project's Wine (scripts/wine-run.sh) on the Windows run's display or one of its own, on the
# renderer TALLYVANE_TEST_GRAPHICS names (libobs-opengl by default, or libobs-d3d11). The
# prefix stays as it is: the program is built in a scratch folder that mirrors the
# prefix's DLLs and data. A module given by its Linux path is opened and initialised while
# libobs runs.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
prefix=$(cd "$1" && pwd)
# Wine's Z: drive is the Linux root. (Not winepath: it would start the prefix's wineserver
# without a display, and this program's windows would then have none either.)
windows_path() {
  local path
  path=$(realpath "$1")
  echo "Z:${path//\//\\}"
}
args=()
for arg in "${@:2}"; do
  args+=("$(windows_path "$arg")")
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# OBS's own layout: the program beside obs.dll in bin/64bit, data/ two levels up. libobs loads
# a module with the DLL search limited to the program's folder, the module's own and the
# system's, so obs-frontend-api.dll must lie beside the program, as it does beside obs64.exe.
mkdir -p "$scratch/bin/64bit"
ln -s "$prefix"/bin/64bit/*.dll "$scratch/bin/64bit/"
ln -s "$prefix/data" "$scratch/data"
x86_64-w64-mingw32-g++-posix -std=c++17 -O1 -g -I"$prefix/include/obs" \
  "$TV_ROOT/tools/libobs-probe/libobs_probe.cpp" -o "$scratch/bin/64bit/libobs-probe.exe" \
  "$prefix/lib/libobs.dll.a" -static
cd "$scratch/bin/64bit"
TV_WINE_DISPLAY=1 "$TV_ROOT/scripts/wine-run.sh" libobs-probe.exe "${args[@]}"
