#!/usr/bin/env bash
# Runs a Windows executable under the project's Wine: Wine 10 in the Debian 13 userland, in its
# own prefix (scripts/trixie-run.sh). ctest uses this as the Windows tree's emulator. Only GUI
# tests get a display (TV_WINE_DISPLAY=1): the one the test script started for the whole
# Windows run ($TV_WINE_XDISPLAY), on which the prefix's virtual desktop lives, or else an Xvfb
# of their own. Everything else runs without one.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
if [ -z "${TV_WINE_DISPLAY:-}" ]; then
  export TV_TRIXIE_DISPLAY=none
elif [ -n "${TV_WINE_XDISPLAY:-}" ]; then
  export TV_TRIXIE_DISPLAY="$TV_WINE_XDISPLAY"
else
  unset TV_TRIXIE_DISPLAY
fi
exec "$TV_ROOT/scripts/trixie-run.sh" wine "$@"
