#!/usr/bin/env bash
# Usage: fuzz.sh [SECONDS] [TARGET]   (default 600, clip_load)
# Fuzzes one target for that many seconds: installs clang and libFuzzer when missing, builds
# the linux-fuzz tree and runs TARGET_fuzz on its working corpus
# (build/linux-fuzz/fuzz/TARGET/corpus; what it adds is kept for the next run):
#   clip_load       the clip loader, seeded with a working copy of the committed corpus
#   restore_json    the collection rewrite, seeded with tests/fixtures/collections and the tokens
#                   of tests/fuzz/restore_json.dict
#   remote_request  the obs-websocket vendor's request checks, seeded with
#                   tests/fuzz/corpus/remote_request and the tokens of tests/fuzz/remote_request.dict
#   settings_file   the settings file's reader, seeded with tests/fuzz/corpus/settings_file
# Crash, leak and hang reproducers go to build/linux-fuzz/fuzz/TARGET/artifacts/. Prints the
# run's figures and whether anything was found; exits non-zero when something was.
# The test command does not run it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
cd "$TV_ROOT"

duration=${1:-600}
target=${2:-clip_load}
[[ "$duration" =~ ^[0-9]+$ ]] && [[ "$target" =~ ^(clip_load|restore_json|remote_request|settings_file)$ ]] ||
  { echo "usage: $0 [SECONDS] [clip_load|restore_json|remote_request|settings_file]" >&2; exit 2; }

PACKAGES=(clang libclang-rt-14-dev cmake ninja-build pkg-config liblz4-dev)


tv_install_packages "${PACKAGES[@]}"
tv_log "building the linux-fuzz tree"
cmake --preset linux-fuzz >/dev/null
# Only the fuzz targets: the plugin module does not link against clang's sanitizer runtime here.
cmake --build --preset linux-fuzz --target clip_load_fuzz make_corpus restore_json_fuzz \
  remote_request_fuzz settings_file_fuzz

tree="$TV_ROOT/build/linux-fuzz"
work="$tree/fuzz/$target"
mkdir -p "$work/corpus" "$work/artifacts"

extra=()
if [ "$target" = clip_load ]; then
  # The committed seeds must be what the generator writes today.
  seeds="$TV_ROOT/tests/fuzz/corpus/clip_load"
  rm -rf "$work/seeds-now"
  "$tree/tests/fuzz/make_corpus" "$work/seeds-now" >/dev/null
  if ! diff -r -q "$work/seeds-now" "$seeds" >/dev/null; then
    tv_log "warning: tests/fuzz/corpus/clip_load differs from what make_corpus writes;" \
      "rebuild it with: cmake --build --preset linux-fuzz --target clip_load_corpus"
  fi
  cp "$seeds"/* "$work/corpus/"
  extra=(-max_len=65536)
elif [ "$target" = restore_json ]; then
  # Further corpus folders are read-only seeds; libFuzzer reads them recursively.
  extra=(-max_len=131072 -dict="$TV_ROOT/tests/fuzz/restore_json.dict"
    "$TV_ROOT/tests/fixtures/collections")
elif [ "$target" = remote_request ]; then
  extra=(-max_len=4096 -dict="$TV_ROOT/tests/fuzz/remote_request.dict"
    "$TV_ROOT/tests/fuzz/corpus/remote_request")
else
  extra=(-max_len=4096 "$TV_ROOT/tests/fuzz/corpus/settings_file")
fi

# The fuzzer's scratch folders go in a folder of this run, removed whatever happens.
scratch_parent=/dev/shm
[ -d "$scratch_parent" ] || scratch_parent=${TMPDIR:-/tmp}
scratch=$(mktemp -d "$scratch_parent/tallyvane-fuzz-run.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

before=$(find "$work/artifacts" -type f | wc -l)
log="$work/last-run.log"
tv_log "fuzzing $target for $duration s; log: ${log#"$TV_ROOT"/}"
rc=0
TV_FUZZ_SCRATCH="$scratch" "$tree/tests/fuzz/${target}_fuzz" \
  -max_total_time="$duration" -timeout=30 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
  "$work/corpus" "${extra[@]}" >"$log" 2>&1 || rc=$?

last=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
[ -n "$execs" ] || execs=$(sed -nE 's/^#([0-9]+).*/\1/p' <<<"$last")
speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
echo "last status: ${last:-none}"
echo "execs: ${execs:-unknown}, exec/s: ${speed:-unknown}," \
  "working corpus: $(find "$work/corpus" -type f | wc -l) files"
after=$(find "$work/artifacts" -type f | wc -l)
if [ "$rc" -ne 0 ] || [ "$after" -gt "$before" ]; then
  echo "crash found: yes (fuzzer exit $rc); reproducers in ${work#"$TV_ROOT"/}/artifacts:"
  ls -t "$work/artifacts" | head -n $((after - before > 0 ? after - before : 1))
  grep -E 'ERROR|SUMMARY' "$log" | head -5 || true
  exit 1
fi
echo "crash found: no"
