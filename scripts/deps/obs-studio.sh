# Recipe: the OBS Studio 30.2.3 application (Qt 6 UI) with the plugins a headless test run
# needs: obs-websocket 5.5.2, obs-x264, obs-ffmpeg, obs-outputs, obs-transitions, image-source,
# rtmp-services and frontend-tools, from Debian's source tarball (kept in the download cache),
# into a private prefix (bin/obs, lib/, lib/obs-plugins/, share/obs/, include/obs/, lib/cmake/).
# It is the project's one OBS build: the plugin compiles against its libobs, frontend API and
# obs-websocket-api.h, the test host runs its libobs, and the acceptance tests its application.
# Sourced by setup.sh; this file's hash keys the cache entry, so any change here rebuilds it.
OBS_APP_VERSION=30.2.3
OBS_APP_ORIG_SHA256=dbe54d8ff981d7b0fe93b649ed537ba8ca3c03f551566bdfa60dea1700cf7572

OBS_APP_PACKAGES=(
  build-essential cmake ninja-build pkg-config python3 xz-utils
  libavcodec-dev libavdevice-dev libavfilter-dev libavformat-dev libavutil-dev
  libswresample-dev libswscale-dev libcurl4-openssl-dev libjansson-dev libmbedtls-dev
  libx264-dev zlib1g-dev uuid-dev libglib2.0-dev uthash-dev libsimde-dev libx11-dev
  libx11-xcb-dev libxcb1-dev libxcb-xinput-dev libxkbcommon-dev libgl-dev libegl-dev
  libopengl-dev libva-dev
  libpci-dev libdrm-dev qt6-base-dev qt6-base-private-dev qt6-svg-dev nlohmann-json3-dev
  libwebsocketpp-dev libasio-dev libqrcodegencpp-dev
  # running headless and looking at what it did
  xvfb xauth x11-apps imagemagick ffmpeg qt6-qpa-plugins libgl1-mesa-dri libegl-mesa0
  libegl1 fonts-dejavu-core
)

# Replaces a literal text in a file of the source tree, which must hold it exactly $4 times
# (default 1), and fails loudly otherwise: a fix that silently stops matching would build
# another OBS than the one the project tests against.
obs_app_fix() {
  python3 -c '
import sys
path, old, new, count = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
text = open(path, encoding="utf-8").read()
found = text.count(old)
if found != count:
    sys.exit(f"source fix no longer matches {path}: {old!r} found {found} times, not {count}")
open(path, "w", encoding="utf-8").write(text.replace(old, new))
' "$1" "$2" "$3" "${4:-1}"
}

# Builds and installs into $1.
build_obs_studio() {
  local dest=$1 work="$1.work"
  rm -rf "$work" && mkdir -p "$work"
  local tarball="$work/obs-studio_$OBS_APP_VERSION+dfsg.orig.tar.xz"
  tv_fetch_debian_source obs-studio trixie "$work"
  tv_check_sha256 "$tarball" "$OBS_APP_ORIG_SHA256"
  tar -xJf "$tarball" -C "$work"
  local src="$work/obs-studio-$OBS_APP_VERSION-sources"

  # The dfsg tarball on Debian 12:
  # - the build-number module is not shipped (and is included more than once);
  [ ! -e "$src/cmake/common/buildnumber.cmake" ] || { tv_log "buildnumber.cmake exists"; return 1; }
  printf 'include_guard(GLOBAL)\nset(OBS_BUILD_NUMBER 1)\n' >"$src/cmake/common/buildnumber.cmake"
  # - the FFmpeg finder rejects the '+' in Debian's FFmpeg version (5.1.x-0+deb12u1);
  obs_app_fix "$src/cmake/finders/FindFFmpeg.cmake" '"n?[0-9a-z\\~.-]+\"' '"n?[0-9a-z\\~.+-]+\"'
  # - the bundled SIMDe headers were stripped: use Debian's. Their names stand twice in libobs's
  #   list of sources; the names go, the lines and parentheses stay.
  local h
  for h in check debug-trap hedley simde-align simde-arch simde-common simde-constify \
    simde-detect-clang simde-diagnostic simde-features simde-math x86/mmx x86/sse x86/sse2; do
    obs_app_fix "$src/libobs/CMakeLists.txt" "util/simde/$h.h" "" 2
  done
  # - of the plugins, keep those this build is for: the others are absent from the tarball
  #   (obs-browser needs CEF) or need libraries that are not installed. Each dropped line must
  #   stand in the CMake 3 list as expected.
  local plugins="$src/plugins/CMakeLists.txt" line
  for line in \
    'aja PLATFORMS WINDOWS MACOS LINUX WITH_MESSAGE' 'coreaudio-encoder PLATFORMS WINDOWS MACOS' \
    'decklink PLATFORMS WINDOWS MACOS LINUX WITH_MESSAGE' 'linux-alsa PLATFORMS LINUX FREEBSD OPENBSD' \
    'linux-capture PLATFORMS LINUX FREEBSD OPENBSD' 'linux-jack PLATFORMS LINUX FREEBSD OPENBSD' \
    'linux-pipewire PLATFORMS LINUX FREEBSD OPENBSD' 'linux-pulseaudio PLATFORMS LINUX FREEBSD OPENBSD' \
    'linux-v4l2 PLATFORMS LINUX FREEBSD OPENBSD' 'mac-avcapture PLATFORMS MACOS' \
    'mac-capture PLATFORMS MACOS' 'mac-syphon PLATFORMS MACOS' 'mac-videotoolbox PLATFORMS MACOS' \
    'mac-virtualcam PLATFORMS MACOS' 'obs-filters' 'obs-libfdk' 'obs-qsv11 PLATFORMS WINDOWS LINUX' \
    'obs-text PLATFORMS WINDOWS' 'obs-vst PLATFORMS WINDOWS MACOS LINUX WITH_MESSAGE' 'obs-webrtc' \
    'oss-audio PLATFORMS FREEBSD OPENBSD' 'sndio PLATFORMS LINUX FREEBSD OPENBSD' 'text-freetype2' \
    'vlc-video WITH_MESSAGE' 'win-capture PLATFORMS WINDOWS' 'win-dshow PLATFORMS WINDOWS' \
    'win-wasapi PLATFORMS WINDOWS'; do
    obs_app_fix "$plugins" "  add_obs_plugin($line)"$'\n' ""
  done
  obs_app_fix "$plugins" $'  check_obs_browser()\n\n  add_obs_plugin(obs-ffmpeg)' '  add_obs_plugin(obs-ffmpeg)'

  # Relocatable: libobs finds its own libobs-opengl, plugins and data beside itself. The
  # frontend plugins for AJA and DeckLink hardware are left out with their plugins.
  cmake -S "$src" -B "$work/build" -G Ninja -Wno-dev \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_INSTALL_PREFIX="$dest" -DCMAKE_INSTALL_LIBDIR=lib \
    -DOBS_CMAKE_VERSION=3.0.0 -DOBS_VERSION_OVERRIDE="$OBS_APP_VERSION" \
    -DENABLE_UI=ON -DENABLE_PLUGINS=ON -DENABLE_SCRIPTING=OFF \
    -DENABLE_WAYLAND=OFF -DENABLE_PULSEAUDIO=OFF -DENABLE_RELOCATABLE=ON \
    -DENABLE_AJA=OFF -DENABLE_DECKLINK=OFF \
    -DENABLE_WHATSNEW=OFF -DENABLE_NATIVE_NVENC=OFF -DENABLE_NEW_MPEGTS_OUTPUT=OFF \
    -DENABLE_SERVICE_UPDATES=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=OFF \
    >"$work/configure.log" 2>&1 || { tail -40 "$work/configure.log"; return 1; }
  # A long compile on a shared machine: at a lower priority, its log kept for a look meanwhile.
  tv_log "compiling OBS Studio (about 15 minutes on 2 cores): $work/build.log"
  nice -n 10 cmake --build "$work/build" >"$work/build.log" 2>&1 || { tail -40 "$work/build.log"; return 1; }
  cmake --install "$work/build" >/dev/null
  # The frontend's callbacks interface is not installed, but a stand-in frontend needs it.
  cp "$src/UI/obs-frontend-api/obs-frontend-internal.hpp" "$dest/include/obs/"
  # What this build must hold; a plugin that quietly dropped out of the configuration fails here.
  local f
  for f in bin/obs lib/obs-plugins/obs-websocket.so lib/obs-plugins/obs-x264.so \
    lib/obs-plugins/obs-ffmpeg.so lib/obs-plugins/obs-outputs.so lib/obs-plugins/obs-transitions.so \
    lib/obs-plugins/image-source.so lib/obs-plugins/rtmp-services.so \
    lib/obs-plugins/frontend-tools.so include/obs/obs-websocket-api.h; do
    [ -e "$dest/$f" ] || { tv_log "OBS Studio build lacks $f"; return 1; }
  done
  rm -rf "$work"
}
