# Recipe: libobs and the OBS frontend API 30.2.3, built from Debian's obs-studio source.
# Debian 12 ships libobs 29, which lacks the source-UUID calls the plugin needs.
# Sourced by setup.sh; this file's hash keys the cache entry, so any change here rebuilds it.
OBS_VERSION=30.2.3
OBS_ORIG_SHA256=dbe54d8ff981d7b0fe93b649ed537ba8ca3c03f551566bdfa60dea1700cf7572

LIBOBS_PACKAGES=(
  g++ cmake ninja-build pkg-config python3 libavcodec-dev libavformat-dev libavutil-dev
  libswscale-dev libswresample-dev zlib1g-dev uthash-dev libjansson-dev uuid-dev libsimde-dev
  libx11-dev libx11-xcb-dev libxcb1-dev libxcb-xinput-dev libgl-dev libegl-dev libopengl-dev
  # running headless: X server and Mesa's software OpenGL through EGL
  xvfb xauth libgl1-mesa-dri libegl-mesa0 libegl1
)

# Replaces a literal text in a file of the source tree, everywhere it stands, and fails loudly
# when the tree does not hold it: a fix that silently stops matching would give another libobs.
obs_fix() {
  python3 -c '
import sys
path, old, new = sys.argv[1:4]
text = open(path, encoding="utf-8").read()
if old not in text:
    sys.exit(f"source fix no longer matches {path}: {old}")
open(path, "w", encoding="utf-8").write(text.replace(old, new))
' "$@"
}

# Builds and installs into $1 (a private prefix: lib/, include/obs/, lib/cmake/).
build_libobs() {
  local dest=$1 work="$1.work"
  rm -rf "$work" && mkdir -p "$work"
  local tarball="$work/obs-studio_$OBS_VERSION+dfsg.orig.tar.xz"
  tv_fetch_debian_source obs-studio trixie "$work"
  tv_check_sha256 "$tarball" "$OBS_ORIG_SHA256"
  tar -xJf "$tarball" -C "$work"
  local src="$work/obs-studio-$OBS_VERSION-sources"

  # The dfsg tarball needs three fixes on Debian 12:
  # 1. the build-number module is not shipped;
  [ ! -e "$src/cmake/common/buildnumber.cmake" ] || { tv_log "buildnumber.cmake exists"; return 1; }
  printf 'include_guard(GLOBAL)\nset(OBS_BUILD_NUMBER 1)\n' >"$src/cmake/common/buildnumber.cmake"
  # 2. the FFmpeg finder rejects the '+' in Debian's FFmpeg version (5.1.x-0+deb12u1);
  obs_fix "$src/cmake/finders/FindFFmpeg.cmake" '"n?[0-9a-z\\~.-]+\"' '"n?[0-9a-z\\~.+-]+\"'
  # 3. the bundled SIMDe headers were stripped: use Debian's (the names go, the lines stay).
  local h
  for h in check debug-trap hedley simde-align simde-arch simde-common simde-constify \
    simde-detect-clang simde-diagnostic simde-features simde-math x86/mmx x86/sse x86/sse2; do
    obs_fix "$src/libobs/CMakeLists.txt" "util/simde/$h.h" ""
  done

  cmake -S "$src" -B "$work/build" -G Ninja -Wno-dev \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_INSTALL_PREFIX="$dest" -DCMAKE_INSTALL_LIBDIR=lib \
    -DOBS_CMAKE_VERSION=3.0.0 -DOBS_VERSION_OVERRIDE="$OBS_VERSION" \
    -DENABLE_UI=OFF -DENABLE_PLUGINS=OFF -DENABLE_SCRIPTING=OFF \
    -DENABLE_WAYLAND=OFF -DENABLE_PULSEAUDIO=OFF -DENABLE_RELOCATABLE=ON \
    >"$work/configure.log" 2>&1 || { tail -40 "$work/configure.log"; return 1; }
  cmake --build "$work/build" >"$work/build.log" 2>&1 || { tail -40 "$work/build.log"; return 1; }
  cmake --install "$work/build" >/dev/null
  # The frontend's callbacks interface is not installed, but a stand-in frontend needs it.
  cp "$src/UI/obs-frontend-api/obs-frontend-internal.hpp" "$dest/include/obs/"
  rm -rf "$work"
}
