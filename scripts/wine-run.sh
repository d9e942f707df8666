#!/usr/bin/env bash
# Runs a Windows executable under the project's own Wine prefix. ctest uses this as the
# Windows tree's emulator. Without TV_WINE_DISPLAY the program gets no display: only GUI
# tests ask for one (they run under their own Xvfb).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
if [ -z "${TV_WINE_DISPLAY:-}" ]; then
  unset DISPLAY
fi
exec wine "$@"
