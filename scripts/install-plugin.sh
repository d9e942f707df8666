#!/usr/bin/env bash
# Installs the plugin for OBS Studio on Linux where OBS looks for a user's plugins:
#   <config>/obs-studio/plugins/tallyvane/bin/64bit/tallyvane.so
#   <config>/obs-studio/plugins/tallyvane/data/   (when the module has a data folder)
# <config> is the argument, else $XDG_CONFIG_HOME, else ~/.config.
#
# Without --module it sets up the machine and builds the module in the native release tree
# (linux-release: optimised, no sanitizers, no test probe, stripped with its debug information
# left beside it in the tree as tallyvane.so.debug) and checks that it is stripped before
# installing it. --module FILE installs that build of tallyvane.so instead, as it stands (the OBS
# tests install the native test tree's product module). Either way a module that carries the
# test probe (the test host's tallyvane_probe build) is refused. The library is replaced whole,
# so an OBS that is running keeps the one it loaded until it restarts.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

usage() { echo "usage: $0 [--module FILE] [CONFIG_DIR]" >&2; exit 2; }

module=""
config=""
while [ $# -gt 0 ]; do
  case "$1" in
    --module) [ $# -ge 2 ] || usage; module=$2; shift 2 ;;
    -h|--help) usage ;;
    -*) usage ;;
    *) [ -z "$config" ] || usage; config=$1; shift ;;
  esac
done
config=${config:-${XDG_CONFIG_HOME:-$HOME/.config}}

if [ -z "$module" ]; then
  cd "$TV_ROOT"
  bash scripts/setup.sh
  cmake --preset linux-release >/dev/null
  cmake --build --preset linux-release --target tallyvane
  module="$TV_ROOT/build/linux-release/plugins/tallyvane/bin/64bit/tallyvane.so"
  python3 scripts/check-stripped.py objdump "$module"
fi
[ -f "$module" ] || { tv_log "no module at $module"; exit 1; }
symbols=$(nm -D --defined-only "$module") || { tv_log "cannot read the symbols of $module"; exit 1; }
if grep -q tallyvane_probe <<<"$symbols"; then
  tv_log "refusing $module: it carries the test probe (tallyvane_probe_* symbols), so it is the" \
    "test host's module, not the one OBS loads; install <build>/plugins/tallyvane/bin/64bit/tallyvane.so"
  exit 1
fi

plugin="$config/obs-studio/plugins/tallyvane"
mkdir -p "$plugin/bin/64bit"
cp "$module" "$plugin/bin/64bit/.tallyvane.so.new"
mv -f "$plugin/bin/64bit/.tallyvane.so.new" "$plugin/bin/64bit/tallyvane.so"
# A module built in OBS's layout keeps its data two levels above its library.
data="$(dirname "$module")/../../data"
if [ -d "$data" ]; then
  rm -rf "$plugin/data"
  cp -r "$data" "$plugin/data"
fi
echo "installed $plugin/bin/64bit/tallyvane.so"
