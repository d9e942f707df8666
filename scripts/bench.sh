#!/usr/bin/env bash
# Builds the release tree and runs every benchmark; each prints its ratios with their goals.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
cd "$TV_ROOT"
bash scripts/setup.sh
cmake --preset linux-release >/dev/null
cmake --build --preset linux-release
for bench in build/linux-release/bench/*_bench; do
  echo "== $bench"
  case "$(basename "$bench")" in
    # libobs on an X display of its own, as the host tests run.
    capture_bench) xvfb-run -a -s "-screen 0 1920x1080x24" "$bench" "$@" ;;
    *) "$bench" "$@" ;;
  esac
done
