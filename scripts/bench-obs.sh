#!/usr/bin/env bash
# What connected widgets cost in the real OBS Studio: builds the release tree's module in its
# two benchmark variants (alpha tiles, full read-back: each whatever the renderer) and the
# scripted widget plugin, then runs bench/obs_bench.py, which starts one OBS for each module (a
# 1920x1080 canvas at 30 fps, three 1920x1080 widgets on the program scene, each drawing its
# full-size page texture every frame as a browser source does) and measures two phases: idle
# (the widgets transparent, placed, then connected) and alerts (each widget playing a script of
# alerts, connected and played through the queue, then placed and playing directly). It prints,
# for each phase, the connected/placed ratios of OBS's render time and CPU time, and the memory
# per idle connected widget, each with its goal, the full read-back's beside. About ten minutes;
# the arguments go to obs_bench.py (--seconds, --rounds). Not part of the test command: its
# figures depend on the machine's load. Needs the machine set up (scripts/setup.sh).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
cd "$TV_ROOT"
[ -x "$TV_DEPS/obs-studio/bin/obs" ] || { tv_log "no OBS Studio in .deps: run scripts/setup.sh"; exit 1; }
cmake --preset linux-release >/dev/null
cmake --build --preset linux-release --target tallyvane_alpha_tiles tallyvane_full_readback \
  tallyvane_test_widget
tree="$TV_ROOT/build/linux-release"
mkdir -p "$tree/bench/obs-runs"
python3 bench/obs_bench.py \
  --obs "$TV_DEPS/obs-studio/bin/obs" \
  --module "$tree/bench/alpha-tiles-plugin/tallyvane/bin/64bit/tallyvane.so" \
  --full-readback-module "$tree/bench/full-readback-plugin/tallyvane/bin/64bit/tallyvane.so" \
  --widget-plugin "$tree/tests/obs/plugins/tallyvane_test_widget/bin/64bit/tallyvane_test_widget.so" \
  --runs "$tree/bench/obs-runs" "$@"
