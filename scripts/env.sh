# Shared settings of the project's scripts; sourced, never run.
# Everything a script builds or downloads lives under .deps/ of this checkout, so two
# checkouts never share a Wine prefix or a dependency by accident.

TV_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
TV_DEPS="$TV_ROOT/.deps"
TV_LZ4_VERSION="1.9.4"
TV_LZ4_SRC="$TV_DEPS/src/lz4-$TV_LZ4_VERSION"

export WINEARCH=win64
export WINEPREFIX="$TV_DEPS/wine"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

tv_log() { printf '[tallyvane] %s\n' "$*" >&2; }
