#!/usr/bin/env bash
# Takes the README's picture of the dock (docs/dock.png): builds the native tree's module, the
# scripted widget and the test frontend plugin, then runs tools/dock_screenshot/dock_screenshot.py,
# which starts the real OBS Studio on its own 1600x900 Xvfb, docks the Tallyvane dock beside the
# preview and takes the screen while an alert plays and another waits. About a minute once the
# tree is built. Needs the machine set up (scripts/setup.sh).
#
#   scripts/dock-screenshot.sh [OUT.png]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
cd "$TV_ROOT"
out="$(realpath -m "${1:-docs/dock.png}")"
[ -x "$TV_DEPS/obs-studio/bin/obs" ] || { tv_log "no OBS Studio in .deps: run scripts/setup.sh"; exit 1; }
cmake --preset linux >/dev/null
cmake --build --preset linux --target tallyvane tallyvane_test_widget tallyvane_test_frontend
tree="$TV_ROOT/build/linux"
plugins="$tree/tests/obs/plugins"
mkdir -p "$tree/tools/dock_screenshot/runs"
# What tests/obs/CMakeLists.txt gives the OBS tests: the native tree is built with ASan, whose
# runtime OBS (built without) must preload.
TV_OBS_BIN="$TV_DEPS/obs-studio/bin/obs" \
TV_OBS_MODULE="$tree/plugins/tallyvane/bin/64bit/tallyvane.so" \
TV_OBS_WIDGET_PLUGIN="$plugins/tallyvane_test_widget/bin/64bit/tallyvane_test_widget.so" \
TV_OBS_FRONTEND_PLUGIN="$plugins/tallyvane_test_frontend/bin/64bit/tallyvane_test_frontend.so" \
TV_OBS_RUNS="$tree/tools/dock_screenshot/runs" \
TV_OBS_INSTALL_SCRIPT="$TV_ROOT/scripts/install-plugin.sh" \
TV_OBS_PRELOAD="$(g++ -print-file-name=libasan.so)" \
  python3 tools/dock_screenshot/dock_screenshot.py "$out"
