#!/usr/bin/env bash
# Usage: scripts/trixie-run.sh CMD [ARG...]
# Runs CMD inside the Debian 13 userland (scripts/deps/trixie.sh), that is under Wine 10 when
# CMD is `wine PROGRAM.exe ...`: the checkout, the dependency cache and the folders named in
# TV_TRIXIE_BINDS (colon-separated; a build tree outside the checkout) are bind-mounted at their
# own paths, and /tmp is the machine's. Wine runs in its own Wine 10 prefix
# (scripts/deps/wine10-prefix.sh) with the project's Wine settings of env.sh, and on a display:
# TV_TRIXIE_DISPLAY (one Xvfb for many runs; `none` for no display at all) or else an Xvfb of
# the run's own, started inside the userland. Exits with CMD's status. scripts/setup.sh builds
# the userland and the prefix.
#
# The mounts belong to the run's own mount namespace and go with it, however it ends. CMD and
# the run's Xvfb die with it even when it is killed (a parent-death signal); a run that started
# its own display waits for the prefix's wineserver to end before stopping it, so that the
# next run does not find a server whose desktop lies on a display that is gone.
#
# Checked on a Debian 12 machine as root with Debian 13's Wine 10.0~repack-6: CMD's status
# comes back, and after SIGTERM or SIGKILL no mount, Xvfb or CMD is left. scripts/wine-run.sh
# runs every Windows program of the project through here.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
source "$TV_ROOT/scripts/deps/trixie.sh"
[ $# -ge 1 ] || { echo "usage: $0 CMD [ARG...]" >&2; exit 2; }
for entry in "$TV_TRIXIE" "$TV_WINE10_PREFIX"; do
  [ -d "$entry" ] || { tv_log "missing $(basename "$entry"): run scripts/setup.sh"; exit 1; }
done

TRIXIE_BINDS=("$TV_ROOT" "$TV_CACHE")
if [ -n "${TV_TRIXIE_BINDS:-}" ]; then
  IFS=: read -r -a extra <<<"$TV_TRIXIE_BINDS"
  TRIXIE_BINDS+=("${extra[@]}")
fi
export WINEPREFIX="$TV_WINE10_PREFIX"
export XDG_RUNTIME_DIR="/tmp/tallyvane-runtime-$(id -u)"
no_display=
if [ "${TV_TRIXIE_DISPLAY:-}" = none ]; then
  unset DISPLAY
  no_display=1
elif [ -n "${TV_TRIXIE_DISPLAY:-}" ]; then
  export DISPLAY="$TV_TRIXIE_DISPLAY"
else
  unset DISPLAY
fi
export no_display

# Inside the userland: a display unless one was given, then the command as a child that a
# signal to this shell passes on to.
inside='
set -u
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
xvfb=
if [ -z "${DISPLAY:-}" ] && [ -z "$no_display" ]; then
  number=$(mktemp)
  setpriv --pdeathsig KILL Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp \
    3>"$number" >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$number" ] && break; sleep 0.1; done
  [ -s "$number" ] || { echo "trixie-run: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(head -1 "$number")"
  rm -f "$number"
fi
exec 3<&0
setpriv --pdeathsig KILL "$@" <&3 3<&- &
child=$!
trap "kill -TERM $child 2>/dev/null" TERM INT HUP
status=0
while :; do
  wait "$child" && status=0 || status=$?
  kill -0 "$child" 2>/dev/null || break
done
if [ -n "$xvfb" ]; then
  wineserver -w 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
fi
exit "$status"
'
trixie_command "$TV_TRIXIE" bash -c "$inside" trixie-run "$@"
exec "${TRIXIE_ENTER[@]}"
