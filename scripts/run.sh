#!/usr/bin/env bash
# The main job: sets up the machine, builds the plugin and the headless demo in the native test
# tree and the plugin and its installer in the Windows tree, then runs the demo on its own Xvfb
# into build/demo.
# Exits with the demo's code: 0 when every check passed.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
cd "$TV_ROOT"

bash scripts/setup.sh
cmake --preset linux >/dev/null
cmake --build --preset linux --target tallyvane tallyvane_demo
cmake --preset windows >/dev/null
cmake --build --preset windows --target tallyvane tallyvane_setup

# The demo prints its summary table, its checks and the paths of the files it wrote.
rc=0
xvfb-run -a -s "-screen 0 1280x720x24" build/linux/tools/demo/tallyvane_demo build/demo || rc=$?

echo
echo "Built:"
echo "  plugin module (Linux, with the test probe): build/linux/plugins/tallyvane/bin/64bit/tallyvane.so"
echo "  plugin module (Windows): build/windows/bin/tallyvane.dll"
setup=build/windows/bin/Tallyvane-Setup-x64.exe
echo "  installer (Windows): $setup, $(stat -c %s "$setup") bytes," \
  "SHA-256 $(sha256sum "$setup" | cut -d' ' -f1)"
echo "  the demo: build/linux/tools/demo/tallyvane_demo"
echo "The demo's files: build/demo/storyboard.png, build/demo/program.wav, build/demo/summary.txt"
if [ "$rc" -eq 0 ]; then
  echo "The demo passed every check."
else
  echo "The demo FAILED (exit code $rc); its messages are above." >&2
fi
exit "$rc"
