#!/usr/bin/env bash
# Runs a Windows executable under the project's own Wine prefix. ctest uses this as the
# Windows tree's emulator. Only GUI tests get a display (TV_WINE_DISPLAY=1): the one the test
# script started for the whole Windows run ($TV_WINE_XDISPLAY), on which the prefix's virtual
# desktop lives, or else an Xvfb of their own. Everything else runs without one.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
if [ -z "${TV_WINE_DISPLAY:-}" ]; then
  unset DISPLAY
  exec wine "$@"
fi
if [ -n "${TV_WINE_XDISPLAY:-}" ]; then
  export DISPLAY="$TV_WINE_XDISPLAY"
  exec wine "$@"
fi
exec xvfb-run -a -s "-screen 0 1600x1200x24" wine "$@"
