# Recipe: Debian's lz4 1.9.4 source, which the Windows tree compiles with mingw-w64.
# Sourced by setup.sh; this file's hash keys the cache entry, so any change here rebuilds it.
LZ4_VERSION=1.9.4
LZ4_ORIG_SHA256=0b0e3aa07c8c063ddf40b082bdf7e37a1562bda40a0ff5272957f3e987e0e54b

# Fills $1 with the unpacked source tree (lib/lz4.c directly under it).
build_lz4() {
  local dest=$1 dl="$1.download"
  local tarball="$dl/lz4_$LZ4_VERSION.orig.tar.gz"
  [ -f "$tarball" ] || tv_fetch_debian_source lz4 bookworm "$dl"
  tv_check_sha256 "$tarball" "$LZ4_ORIG_SHA256"
  mkdir -p "$dest"
  tar -xzf "$tarball" -C "$dest" --strip-components=1
  rm -rf "$dl"
}
