# Recipe: libobs and the OBS frontend API alone, with their development files, from the same
# Debian source tarball and source fixes as the OBS Studio application (obs-studio.sh, sourced
# first: its version, checksum and obs_app_fix), into a prefix (lib/, include/obs/, lib/cmake/).
# scripts/install-plugin.sh builds it when the OBS Studio on a machine is this version but lacks
# the headers and CMake packages the module compiles and links against; the module then loads
# into that OBS's own libobs.
#
# It takes a minute or two on 2 cores, not the application's quarter of an hour: no Qt user
# interface and no plugins, only libobs's C sources, its OpenGL renderer (which libobs's install
# rules ship with it) and the frontend API's one file.
#
# This file and obs-studio.sh key the cache entry, so a change in either rebuilds it.
LIBOBS_PACKAGES=(
  g++ cmake ninja-build pkg-config python3 xz-utils libavcodec-dev libavformat-dev
  libavutil-dev libswscale-dev libswresample-dev zlib1g-dev uthash-dev libjansson-dev uuid-dev
  libsimde-dev libx11-dev libx11-xcb-dev libxcb1-dev libxcb-xinput-dev libgl-dev libegl-dev
  libopengl-dev
)

# Builds and installs into $1.
build_libobs() {
  local dest=$1 work="$1.work"
  rm -rf "$work" && mkdir -p "$work"
  local tarball="$work/obs-studio_$OBS_APP_VERSION+dfsg.orig.tar.xz"
  tv_fetch_debian_source obs-studio trixie "$work"
  tv_check_sha256 "$tarball" "$OBS_APP_ORIG_SHA256"
  tar -xJf "$tarball" -C "$work"
  local src="$work/obs-studio-$OBS_APP_VERSION-sources"

  # The fixes libobs needs of the application's (see obs-studio.sh): the build-number module,
  # the FFmpeg version pattern, Debian's SIMDe headers.
  [ ! -e "$src/cmake/common/buildnumber.cmake" ] || { tv_log "buildnumber.cmake exists"; return 1; }
  printf 'include_guard(GLOBAL)\nset(OBS_BUILD_NUMBER 1)\n' >"$src/cmake/common/buildnumber.cmake"
  obs_app_fix "$src/cmake/finders/FindFFmpeg.cmake" '"n?[0-9a-z\\~.-]+\"' '"n?[0-9a-z\\~.+-]+\"'
  local h
  for h in check debug-trap hedley simde-align simde-arch simde-common simde-constify \
    simde-detect-clang simde-diagnostic simde-features simde-math x86/mmx x86/sse x86/sse2; do
    obs_app_fix "$src/libobs/CMakeLists.txt" "util/simde/$h.h" "" 2
  done

  cmake -S "$src" -B "$work/build" -G Ninja -Wno-dev \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_INSTALL_PREFIX="$dest" -DCMAKE_INSTALL_LIBDIR=lib \
    -DOBS_CMAKE_VERSION=3.0.0 -DOBS_VERSION_OVERRIDE="$OBS_APP_VERSION" \
    -DENABLE_UI=OFF -DENABLE_PLUGINS=OFF -DENABLE_SCRIPTING=OFF \
    -DENABLE_WAYLAND=OFF -DENABLE_PULSEAUDIO=OFF -DENABLE_RELOCATABLE=ON \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=OFF \
    >"$work/configure.log" 2>&1 || { tail -40 "$work/configure.log"; return 1; }
  tv_log "compiling libobs and the frontend API (a minute or two on 2 cores): $work/build.log"
  nice -n 10 cmake --build "$work/build" --target libobs libobs-opengl obs-frontend-api \
    >"$work/build.log" 2>&1 || { tail -40 "$work/build.log"; return 1; }
  cmake --install "$work/build" >/dev/null
  # The module also compiles against obs-websocket's plugin API, one header of the source.
  cp "$src/plugins/obs-websocket/lib/obs-websocket-api.h" "$dest/include/obs/"
  local f
  for f in include/obs/obs-module.h include/obs/obs-frontend-api.h \
    include/obs/obs-websocket-api.h lib/cmake/libobs/libobsConfig.cmake \
    lib/cmake/obs-frontend-api/obs-frontend-apiConfig.cmake; do
    [ -e "$dest/$f" ] || { tv_log "libobs build lacks $f"; return 1; }
  done
  rm -rf "$work"
}
