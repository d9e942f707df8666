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
  "$bench" "$@"
done
