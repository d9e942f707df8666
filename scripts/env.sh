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

# Installs the Debian packages named as arguments that are not installed yet; apt's lists are
# refreshed only when something is missing. Needs root or sudo then.
tv_install_packages() {
  local missing=() p
  for p in "$@"; do
    if [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" != "install ok installed" ]; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  tv_log "installing ${#missing[@]} Debian packages: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
}

# Prints the Debian archive address that this machine's own apt configuration uses for
# bookworm, from either the deb822 or the one-line sources format.
tv_debian_archive() {
  local f uri
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    uri=$(awk '/^URIs:/{u=$2} /^Suites:/{for(i=2;i<=NF;i++) if($i=="bookworm"){print u; exit}}' "$f")
    [ -n "$uri" ] && { echo "$uri"; return 0; }
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    uri=$(awk '$1=="deb" && $0 ~ / bookworm / {for(i=2;i<=NF;i++) if($i ~ /^[a-z]+:\/\//){print $i; exit}}' "$f")
    [ -n "$uri" ] && { echo "$uri"; return 0; }
  done
  return 1
}
