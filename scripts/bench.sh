#!/usr/bin/env bash
# Builds the release tree and runs every benchmark; each prints its ratios with their goals.
# Then the capture benchmark of the Windows tree under Wine 10, once on each of libobs's
# renderers, and its ratios side by side: Direct3D 11 (wined3d) beside OpenGL (WGL), both over
# Mesa's llvmpipe, so both render on the CPU here.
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

cmake --preset windows >/dev/null
cmake --build --preset windows --target capture_bench
windows_bench=build/windows/windows-obs/bin/64bit/capture_bench.exe
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
status=0
for renderer in d3d11 opengl; do
  echo "== $windows_bench on libobs-$renderer (Wine 10)"
  (cd "$(dirname "$windows_bench")" &&
    TV_WINE_DISPLAY=1 TALLYVANE_TEST_GRAPHICS=libobs-$renderer \
      "$TV_ROOT/scripts/wine-run.sh" ./capture_bench.exe "$@") | tee "$out/$renderer" || status=1
done
# The ratio lines of both runs, by case and method: "ratio alpha tiles / floor, CASE  R.RRx
# (...)" and under it "      full read-back / floor, the same widget  R.RRx (...)".
echo "== capture_bench, Windows tree: Direct3D 11 beside OpenGL"
awk '
  FNR == 1 { file++ }
  /^ratio alpha tiles \/ floor, / || /^      full read-back \/ floor, / {
    match($0, / [0-9.]+x /)
    value = substr($0, RSTART + 1, RLENGTH - 2)
    if ($1 == "ratio") {
      kase = substr($0, 1, RSTART - 1)
      sub(/^ratio alpha tiles \/ floor, /, "", kase); sub(/ +$/, "", kase)
      label = kase ": alpha tiles"
    } else {
      label = kase ": full read-back"
    }
    if (!(label in seen)) { seen[label] = 1; order[++n] = label }
    ratio[label, file] = value
  }
  END {
    printf "%-52s %12s %12s\n", "capture / floor (render, stage, map)", "Direct3D 11", "OpenGL"
    for (i = 1; i <= n; i++)
      printf "%-52s %12s %12s\n", order[i], ratio[order[i], 1], ratio[order[i], 2]
  }' "$out/d3d11" "$out/opengl"
exit $status
