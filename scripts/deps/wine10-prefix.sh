# Recipe: the 64-bit Wine prefix of the Debian 13 userland's Wine 10 (scripts/trixie-run.sh
# uses it). Wine 10 would convert the Wine 8 prefix to its own on first use, and back again is
# not possible, so each Wine has its own. It is made inside the userland by the Wine 8 prefix's
# own recipe (scripts/deps/wine-prefix.sh: wineboot -i, the fonts, unmanaged windows, a
# virtual desktop), so both prefixes have the same settings.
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
