#!/usr/bin/env bash
# A stream's worth of alerts in the real OBS Studio (tools/soak/soak.py), outside the test
# command:
#   scripts/soak.sh [MINUTES]          the optimized module (tree linux-soak); default 20 min
#   scripts/soak.sh --tsan [MINUTES]   the module built under ThreadSanitizer (tree linux-tsan),
#                                      its runtime preloaded into the uninstrumented OBS
# Prints one line per judgement and exits non-zero when any failed; writes build/soak/<mode>/
# with samples.csv, alerts.csv and soak.png.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
cd "$TV_ROOT"

tsan=0
if [ "${1:-}" = --tsan ]; then
  tsan=1
  shift
fi
minutes=${1:-20}
case "$minutes" in
  '' | *[!0-9.]* | *.*.*) echo "usage: $0 [--tsan] [MINUTES]" >&2; exit 2 ;;
esac

# A run too short to judge is refused before anything is built.
python3 tools/soak/soak.py --check-only --minutes "$minutes"
bash scripts/setup.sh
cmake --preset linux-soak >/dev/null
cmake --build build/linux-soak --target tallyvane tallyvane_test_widget tallyvane_soak_chart
module=build/linux-soak/plugins/tallyvane/bin/64bit/tallyvane.so
widget=build/linux-soak/tests/obs/plugins/tallyvane_test_widget/bin/64bit/tallyvane_test_widget.so
chart=build/linux-soak/tools/soak/tallyvane_soak_chart
extra=()
out=build/soak/plain
if [ "$tsan" = 1 ]; then
  cmake --preset linux-tsan >/dev/null
  cmake --build build/linux-tsan --target tallyvane
  module=build/linux-tsan/plugins/tallyvane/bin/64bit/tallyvane.so
  extra=(--tsan --preload "$(g++ -print-file-name=libtsan.so)")
  out=build/soak/tsan
fi
rm -rf "$out"
exec python3 tools/soak/soak.py --minutes "$minutes" --out "$out" \
  --obs "$TV_OBS_STUDIO/bin/obs" --module "$module" --widget-plugin "$widget" \
  --chart "$chart" "${extra[@]}"
