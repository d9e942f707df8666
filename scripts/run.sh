#!/usr/bin/env bash
# The main job: sets up the machine and builds every deliverable that exists so far, in both
# trees, then says what it built. (The demo joins it with the runtime; the installer program
# and the custom-action library as they are written.)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
cd "$TV_ROOT"

bash scripts/setup.sh
cmake --preset linux-release >/dev/null
cmake --build --preset linux-release --target tallyvane
cmake --preset windows >/dev/null
cmake --build --preset windows --target tallyvane

echo "Built:"
echo "  plugin module (Linux, OBS's layout for a user's plugins):"
echo "    build/linux-release/plugins/tallyvane/bin/64bit/tallyvane.so"
echo "  plugin module (Windows): build/windows/bin/tallyvane.dll"
echo "The module loads into OBS 30.2.3 and registers its output source; capture and playback,"
echo "the control window, the installer and the demo come next."
