# Shared settings of the project's scripts; sourced, never run.
#
# Built dependencies (the OBS Studio application with its libobs, Debian's LZ4 source for the
# Windows tree, the Wine prefix; libobs alone when scripts/install-plugin.sh needs it) live in a
# per-machine cache outside the checkout, one folder per recipe keyed by the hash of its
# recipe file in scripts/deps/, so every clone on this machine (CI's fresh ones too) reuses
# them and a changed recipe gets a new folder. setup.sh builds what is missing and points
# .deps/ of the checkout at the entries CMake needs.

TV_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
TV_DEPS="$TV_ROOT/.deps"
TV_CACHE="${TALLYVANE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tallyvane}"

# Cache folder of the recipe scripts/deps/$1.sh; further arguments name other files of the
# checkout that the recipe builds with, whose change must rebuild it too.
tv_cache_entry() {
  local name=$1 hash
  shift
  hash=$(cd "$TV_ROOT" && cat "scripts/deps/$name.sh" "$@" | sha256sum | cut -c1-16)
  echo "$TV_CACHE/$name-$hash"
}

TV_OBS_STUDIO="$(tv_cache_entry obs-studio)"
TV_LZ4_SRC="$(tv_cache_entry lz4)"
# libobs for Windows takes the OBS tarball and its source fixes from the native recipe.
TV_OBS_WINDOWS="$(tv_cache_entry obs-windows scripts/deps/obs-studio.sh cmake/mingw-w64-x86_64.cmake)"
# libobs alone, for installing into an OBS Studio that lacks its development files: the same
# tarball and source fixes as the application's recipe.
TV_LIBOBS="$(tv_cache_entry libobs scripts/deps/obs-studio.sh)"
# The Debian 13 userland with Wine 10, the one Wine the Windows tree runs under
# (scripts/trixie-run.sh), its Wine prefix made there, and libobs for Windows with its
# Direct3D 11 renderer beside the OpenGL one (a copy of the obs-windows entry with the
# renderer added).
TV_TRIXIE="$(tv_cache_entry trixie)"
TV_WINE10_PREFIX="$(tv_cache_entry wine10-prefix scripts/deps/wine-prefix.sh scripts/deps/trixie.sh)"
TV_OBS_D3D11="$(tv_cache_entry obs-d3d11 scripts/deps/obs-windows.sh scripts/deps/obs-studio.sh \
  cmake/mingw-w64-x86_64.cmake)"

# Google Benchmark for the Windows tree's capture benchmark.
TV_BENCHMARK_WINDOWS="$(tv_cache_entry benchmark-windows cmake/mingw-w64-x86_64.cmake)"

export WINEARCH=win64
export WINEPREFIX="$TV_WINE10_PREFIX"
# Wine says nothing unless TV_WINEDEBUG asks (e.g. err+all when a Windows test fails oddly).
export WINEDEBUG="${TV_WINEDEBUG:--all}"
# A test may add DLL overrides of its own (TV_WINE_EXTRA_OVERRIDES) that reach Wine through
# scripts/wine-run.sh, which reads this file again.
export WINEDLLOVERRIDES="mscoree,mshtml=${TV_WINE_EXTRA_OVERRIDES:+;$TV_WINE_EXTRA_OVERRIDES}"

tv_log() { printf '[tallyvane] %s\n' "$*" >&2; }

# Builds the cache entry $2 with the function $1 unless it is already there. An entry is
# built beside its final name and moved into place whole, so an interrupted build leaves
# nothing that looks finished.
tv_cache_build() {
  local build=$1 entry=$2
  [ -d "$entry" ] && return 0
  tv_log "building $(basename "$entry") into the dependency cache"
  mkdir -p "$TV_CACHE"
  rm -rf "$entry.tmp"
  "$build" "$entry.tmp"
  mv "$entry.tmp" "$entry"
}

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

tv_check_sha256() {
  echo "$2  $1" | sha256sum -c --quiet - || { tv_log "checksum mismatch: $1"; return 1; }
}

# Downloads Debian's source package $1 of suite $2 into $3 through a side apt configuration
# that lists only that deb-src line; the machine's own apt configuration is never touched.
# A mirror may lack the .dsc or .debian.tar: only the upstream tarball matters, and the
# caller verifies its checksum.
#
# What arrives is kept in the download cache ($TV_CACHE/downloads/<package>-<suite>), so a
# rebuilt recipe of the same source takes it from there without the network. The folder is filled beside its final name and moved
# into place whole; the files reach $3 as hard links (copies across file systems).
tv_fetch_debian_source() {
  local package=$1 suite=$2 dest=$3
  local kept="$TV_CACHE/downloads/$package-$suite"
  mkdir -p "$dest"
  if [ ! -d "$kept" ]; then
    local side="$TV_CACHE/apt-$suite" uri
    uri=$(tv_debian_archive) || { tv_log "no Debian archive found in the apt configuration"; return 1; }
    mkdir -p "$side/state/lists/partial" "$side/cache/archives/partial"
    echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $uri $suite main" \
      >"$side/sources.list"
    local opts=(-o "Dir::Etc::sourcelist=$side/sources.list" -o Dir::Etc::sourceparts=/nonexistent
      -o "Dir::State=$side/state" -o "Dir::Cache=$side/cache" -o APT::Sandbox::User=root)
    apt-get "${opts[@]}" update -qq
    rm -rf "$kept.tmp" && mkdir -p "$kept.tmp"
    (cd "$kept.tmp" && apt-get "${opts[@]}" -qq source --download-only "$package" >/dev/null 2>&1) || true
    # Nothing arrived (no network, no such package): keep no empty entry.
    [ -n "$(ls -A "$kept.tmp")" ] || { rm -rf "$kept.tmp"; tv_log "could not download $package"; return 1; }
    mv "$kept.tmp" "$kept"
  else
    tv_log "taking $package ($suite) from the download cache"
  fi
  local f
  for f in "$kept"/*; do
    ln -f "$f" "$dest/" 2>/dev/null || cp -f "$f" "$dest/"
  done
}

# Exports what tests/obs/CMakeLists.txt gives the OBS tests, for a script that runs the OBS
# harness (testhost/obs) on the native tree's products: the module and the scripted widget (and
# with $2 "frontend" the test frontend plugin), the runs folder $1, the install script, and the
# ASan runtime that OBS (built without) must preload for the tree's sanitized module.
tv_obs_harness_env() {
  local tree="$TV_ROOT/build/linux" plugins="$TV_ROOT/build/linux/tests/obs/plugins"
  export TV_OBS_BIN="$TV_DEPS/obs-studio/bin/obs"
  export TV_OBS_MODULE="$tree/plugins/tallyvane/bin/64bit/tallyvane.so"
  export TV_OBS_WIDGET_PLUGIN="$plugins/tallyvane_test_widget/bin/64bit/tallyvane_test_widget.so"
  if [ "${2:-}" = frontend ]; then
    export TV_OBS_FRONTEND_PLUGIN="$plugins/tallyvane_test_frontend/bin/64bit/tallyvane_test_frontend.so"
  fi
  export TV_OBS_RUNS="$1"
  export TV_OBS_INSTALL_SCRIPT="$TV_ROOT/scripts/install-plugin.sh"
  TV_OBS_PRELOAD="$(g++ -print-file-name=libasan.so)"
  export TV_OBS_PRELOAD
  mkdir -p "$TV_OBS_RUNS"
}
