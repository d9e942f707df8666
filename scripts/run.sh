#!/usr/bin/env bash
# The main job: sets up the machine, builds the plugin, the scripted test widget and the demo
# in the native test tree and the plugin and its installer in the Windows tree, then runs the
# demo into build/demo:
#   scripts/run.sh           in the real OBS Studio 30.2.3 on its own Xvfb, driven through
#                            obs-websocket and read back from OBS's own recording
#                            (tools/demo/obs_demo.py)
#   scripts/run.sh --quick   in the test host's libobs (tallyvane_demo --quick)
# Exits with the demo's code: 0 when every check passed.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
cd "$TV_ROOT"

quick=0
case "${1:-}" in
  "") ;;
  --quick) quick=1 ;;
  *) echo "usage: $0 [--quick]" >&2; exit 2 ;;
esac

step() { printf '== %s\n' "$*"; }

if [ -d "$TV_OBS_STUDIO" ]; then
  step "setting up the machine"
else
  step "setting up the machine, building OBS Studio 30.2.3 (first run only: 15 to 20 minutes)…"
fi
bash scripts/setup.sh
step "building the plugin, the scripted widget and the demo (native test tree)"
cmake --preset linux >/dev/null
cmake --build --preset linux --target tallyvane tallyvane_test_widget tallyvane_demo
step "building the plugin and its installer (Windows tree)"
cmake --preset windows >/dev/null
cmake --build --preset windows --target tallyvane tallyvane_setup
# What a streamer downloads, stripped (their debug information stays beside them as *.debug).
module=build/windows/bin/tallyvane.dll
setup=build/windows/bin/Tallyvane-Setup-x64.exe
echo "  $module: $(stat -c %s "$module") bytes"
echo "  $setup: $(stat -c %s "$setup") bytes"

# The demo prints its progress, its summary table, its checks and the paths of the files it
# wrote.
rc=0
demo=build/linux/tools/demo/tallyvane_demo
if [ "$quick" -eq 1 ]; then
  step "running the quick demo in the test host's libobs"
  xvfb-run -a -s "-screen 0 1280x720x24" "$demo" --quick build/demo || rc=$?
else
  step "running the demo in OBS Studio"
  tv_obs_harness_env "$TV_ROOT/build/linux/tools/demo/obs-runs"
  python3 tools/demo/obs_demo.py --demo "$demo" build/demo || rc=$?
fi

echo
echo "Built:"
echo "  plugin module (Linux): build/linux/plugins/tallyvane/bin/64bit/tallyvane.so"
echo "  plugin module (Windows): $module, $(stat -c %s "$module") bytes"
echo "  installer (Windows): $setup, $(stat -c %s "$setup") bytes," \
  "SHA-256 $(sha256sum "$setup" | cut -d' ' -f1)"
echo "  the demo: $demo"
if [ "$quick" -eq 1 ]; then
  echo "The demo's files: build/demo/storyboard.png, build/demo/program.wav, build/demo/summary.txt"
else
  echo "The demo's files: build/demo/storyboard.png, build/demo/program.wav, build/demo/summary.txt," \
    "and OBS's own recording build/demo/recording.mkv"
fi
if [ "$rc" -eq 0 ]; then
  echo "The demo passed every check."
else
  echo "The demo FAILED (exit code $rc); its messages are above." >&2
fi
exit "$rc"
