#!/usr/bin/env bash
# Sets up the machine, then builds and runs every test of both trees:
#   linux      - native, under AddressSanitizer and UndefinedBehaviorSanitizer
#   linux-tsan - native, the threaded tests under ThreadSanitizer
#   windows    - mingw-w64 executables run by ctest under Wine 10
# and builds the benchmarks (linux-release) so that they keep compiling. Ends with one line
# "total: N passed, N failed" over all trees; exits non-zero when anything failed.
#
#   scripts/test.sh [TREE...]   only the trees named (a developer's shortcut; CI names none)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
cd "$TV_ROOT"

bash scripts/setup.sh

logs="$TV_ROOT/build/test-logs"
mkdir -p "$logs"
passed=0
failed=0
status=0

wanted() { [ ${#trees[@]} -eq 0 ] || [[ " ${trees[*]} " == *" $1 "* ]]; }
trees=("$@")

run_tree() {
  local tree=$1
  wanted "$tree" || return 0
  tv_log "building the $tree tree"
  cmake --preset "$tree" >"$logs/$tree-configure.log" || { cat "$logs/$tree-configure.log"; return 1; }
  cmake --build --preset "$tree"
  [ "$tree" = linux-release ] && return 0
  tv_log "testing the $tree tree"
  local rc=0
  ctest --preset "$tree" 2>&1 | tee "$logs/$tree-ctest.log" || rc=$?
  local line
  line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$logs/$tree-ctest.log" | tail -1)
  if [ -n "$line" ]; then
    local f t
    f=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    t=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$line")
    passed=$((passed + t - f))
    failed=$((failed + f))
  else
    failed=$((failed + 1))  # the tree ran no test at all
  fi
  return $rc
}

run_tree linux || status=1
run_tree linux-tsan || status=1

# The Windows run: Wine 10 in the Debian 13 userland (scripts/wine-run.sh), one persistent
# wineserver for the whole run instead of one per test program, and one X display for its GUI
# programs: the prefix's virtual desktop is made on it when the server's background services
# start here, away from ctest's output pipes, which they would hold open. Each program runs in
# a mount namespace of its own and the server in the one it started in, which sees only what
# was mounted by then: so the test file systems are mounted first, held for the whole run
# (TV_TEST_MOUNTS_HELD: ctest's fixture leaves them alone) and removed at its end.
start_wine_run() {
  mounts="$TV_ROOT/build/windows/test-mounts"
  trixie() { TV_TRIXIE_DISPLAY=${display:-none} "$TV_ROOT/scripts/trixie-run.sh" "$@"; }
  display=
  trixie wineserver -k 2>/dev/null || true  # a server left by another run has its desktop elsewhere
  trixie wineserver -w 2>/dev/null || true
  bash scripts/test-mounts.sh setup "$mounts"
  export TV_TEST_MOUNTS_HELD=1
  display_file=$(mktemp)
  Xvfb -displayfd 9 -screen 0 1600x1200x24 -nolisten tcp 9>"$display_file" >/dev/null 2>&1 &
  xvfb=$!
  trap 'display= trixie wineserver -k 2>/dev/null || true; kill $xvfb 2>/dev/null || true
    rm -f "$display_file"; TV_TEST_MOUNTS_HELD= bash scripts/test-mounts.sh cleanup "$mounts"' EXIT
  for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
  export TV_WINE_XDISPLAY=":$(head -1 "$display_file")"
  display=$TV_WINE_XDISPLAY
  trixie wineserver -p 2>/dev/null || true
  trixie wine cmd /c exit >/dev/null 2>&1 </dev/null || true
}
wanted windows && start_wine_run
run_tree windows || status=1

run_tree linux-release || status=1

echo "total: $passed passed, $failed failed"
exit $status
