# Recipe: the 64-bit Wine prefix of the Debian 13 userland's Wine 10, the prefix every Windows
# program of the project runs in (scripts/trixie-run.sh). It is made inside the userland by
# scripts/deps/wine-prefix.sh's function (wineboot -i, the fonts, unmanaged windows, a virtual
# desktop).
#
# Sourced after trixie.sh; this file's hash, wine-prefix.sh's and trixie.sh's key the cache
# entry. Made in about 15 s.

# Makes the prefix in $1 (WINEARCH, WINEDEBUG and WINEDLLOVERRIDES come from env.sh).
build_wine10_prefix() {
  local dest=$1
  [ -d "$TV_TRIXIE" ] || { tv_log "the Debian 13 userland is not built"; return 1; }
  mkdir -p "$dest"
  local TRIXIE_BINDS=("$TV_ROOT" "$TV_CACHE")
  trixie_enter "$TV_TRIXIE" bash -c 'source "$1" && build_wine_prefix "$2"' _ \
    "$TV_ROOT/scripts/deps/wine-prefix.sh" "$dest"
  [ -f "$dest/system.reg" ] || { tv_log "wineboot made no Wine 10 prefix"; return 1; }
}
