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
tv_obs_harness_env "$TV_ROOT/build/linux/tools/dock_screenshot/runs" frontend
python3 tools/dock_screenshot/dock_screenshot.py "$out"
