#!/usr/bin/env bash
# Installs everything this project needs on a Debian 12 machine, for both build trees:
# Debian packages, Debian's LZ4 source (the Windows tree compiles it with mingw-w64) and a
# Wine prefix of this checkout's own. Idempotent: each step checks first and returns at once
# when its work is already done. Needs root for the package step only.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

PACKAGES=(
  # both trees
  g++ cmake ninja-build pkg-config python3 ca-certificates xz-utils
  # native tree: engine dependencies, tests, benchmarks, fuzzing
  liblz4-dev nlohmann-json3-dev libgtest-dev libgmock-dev googletest libbenchmark-dev
  # Windows tree: cross compiler, Wine, a display for GUI tests
  g++-mingw-w64-x86-64-posix wine wine64 xvfb xauth
)
LZ4_ORIG_SHA256="0b0e3aa07c8c063ddf40b082bdf7e37a1562bda40a0ff5272957f3e987e0e54b"


# Downloads Debian's source package through a side apt configuration that lists only
# deb-src lines; the machine's own apt configuration is never touched.
fetch_debian_source() {
  local package=$1 suite=$2 dest=$3
  local side="$TV_DEPS/apt-$suite" uri
  uri=$(tv_debian_archive) || { tv_log "no Debian archive found in the apt configuration"; exit 1; }
  mkdir -p "$side/state/lists/partial" "$side/cache/archives/partial" "$dest"
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $uri $suite main" \
    >"$side/sources.list"
  local opts=(-o "Dir::Etc::sourcelist=$side/sources.list" -o Dir::Etc::sourceparts=/nonexistent
    -o "Dir::State=$side/state" -o "Dir::Cache=$side/cache" -o APT::Sandbox::User=root)
  apt-get "${opts[@]}" update -qq
  # The .dsc or .debian.tar may be missing from a mirror; only the upstream tarball matters
  # and its checksum is verified by the caller.
  (cd "$dest" && apt-get "${opts[@]}" -qq source --download-only "$package" >/dev/null) || true
}

fetch_lz4() {
  [ -f "$TV_LZ4_SRC/lib/lz4.c" ] && return 0
  tv_log "fetching Debian's lz4 $TV_LZ4_VERSION source"
  local dl="$TV_DEPS/download"
  local tarball="$dl/lz4_$TV_LZ4_VERSION.orig.tar.gz"
  [ -f "$tarball" ] || fetch_debian_source lz4 bookworm "$dl"
  echo "$LZ4_ORIG_SHA256  $tarball" | sha256sum -c --quiet - ||
    { tv_log "lz4 source checksum mismatch"; exit 1; }
  mkdir -p "$TV_DEPS/src"
  tar -xzf "$tarball" -C "$TV_DEPS/src"
}

make_wine_prefix() {
  local stamp="$WINEPREFIX/.tallyvane-ready"
  [ -f "$stamp" ] && return 0
  tv_log "creating the Wine prefix"
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  env -u DISPLAY wineboot -i >/dev/null 2>&1
  wineserver -w
  # Wine does not load its own font folder: give the prefix the fonts for GUI tests.
  local fonts="$WINEPREFIX/drive_c/windows/Fonts"
  mkdir -p "$fonts"
  cp -n /usr/share/wine/fonts/*.ttf "$fonts/" 2>/dev/null || true
  touch "$stamp"
}

tv_install_packages "${PACKAGES[@]}"
mkdir -p "$TV_DEPS"
fetch_lz4
make_wine_prefix
