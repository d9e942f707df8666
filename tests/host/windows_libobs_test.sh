#!/usr/bin/env bash
# The shipped tallyvane.dll in a real libobs 30.2.3 for Windows, under Wine: libobs starts with
# the renderer TALLYVANE_TEST_GRAPHICS names (libobs-opengl or libobs-d3d11), opens and
# initialises the module from its own folder as OBS on Windows does, the module writes its one
# log line, and after shutdown libobs holds no allocation.
#
#   TALLYVANE_TEST_GRAPHICS=libobs-d3d11 windows_libobs_test.sh <libobs prefix> <tallyvane.dll> <version>
set -euo pipefail
prefix=$1 module=$2 version=$3
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
graphics=${TALLYVANE_TEST_GRAPHICS:-libobs-opengl}
case "$graphics" in
  libobs-opengl) renderer=OpenGL ;;
  libobs-d3d11) renderer="Direct3D 11" ;;
  *) echo "unknown renderer $graphics"; exit 2 ;;
esac
out=$(bash "$root/scripts/libobs-probe.sh" "$prefix" "$module" 2>&1) || true
echo "$out"
status=0
for expected in \
  'obs_startup: true, libobs 30.2.3' \
  "obs_reset_video($graphics): 0 (success)" \
  "renderer: $renderer" \
  'obs_reset_audio: true' \
  'obs_open_module(Z:' \
  'obs_init_module: true' \
  "[Tallyvane] $version" \
  'bnum_allocs after obs_shutdown: 0'; do
  if ! grep -qF -- "$expected" <<<"$out"; then
    echo "missing: $expected"
    status=1
  fi
done
grep -qE 'obs_open_module\(.*tallyvane\.dll\): 0 \(success\)' <<<"$out" ||
  { echo "missing: obs_open_module(...tallyvane.dll): 0 (success)"; status=1; }
exit $status
