#!/usr/bin/env bash
# Kills a recording process at random moments RUNS times (default 50) and checks after each
# kill that reopening its queue folder loads every record the queue had flushed, intact.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
cd "$TV_ROOT"
runs=${1:-50}
bash scripts/setup.sh
cmake --preset linux >/dev/null
cmake --build --preset linux --target crash_tests crash_recorder
TV_CRASH_RUNS=$runs build/linux/tests/crash_tests
