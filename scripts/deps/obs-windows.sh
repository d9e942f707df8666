# Recipe: libobs 30.2.3 for Windows, cross-built with mingw-w64 (x86_64-w64-mingw32, posix
# thread model) from the same Debian source tarball as the native OBS build, so that a Windows
# test host running under Wine can load tallyvane.dll into a real libobs. Its dependencies come
# from Debian 12's own source packages: zlib and jansson (static, linked into obs.dll) and
# FFmpeg's libraries in the smallest configuration libobs links against (shared: avcodec,
# avformat, avutil, swscale, swresample DLLs).
#
# The prefix has OBS's Windows layout: bin/64bit (the DLLs), data/libobs (the effect files,
# which libobs looks for in ../../data/libobs from the working folder), lib/ (import libraries)
# and include/obs (headers, obsconfig.h, the frontend API with obs-frontend-internal.hpp). A
# host program lies in bin/64bit as obs64.exe does and runs from there: libobs loads a module
# with the DLL search limited to the program's folder, the module's own and the system's, so
# obs-frontend-api.dll is found only beside the program. tools/libobs-probe/run.sh does that.
# Under Wine on Xvfb, libobs-opengl gets Mesa's 4.5 core profile through WGL; obs_startup,
# obs_reset_video, obs_reset_audio, obs_open_module + obs_init_module of tallyvane.dll and
# obs_shutdown then leave bnum_allocs() at 0. Without a frontend registered through
# obs_frontend_set_callbacks_internal (exported by obs-frontend-api.dll under its mingw C++
# name), each obs_frontend_* call logs an error.
#
# Not built: the Direct3D 11 renderer (libobs-d3d11), libobs-winrt (libobs logs that it is
# missing, harmlessly), the plugins, the DLLs' version resources. OBS's Windows build asks for
# FFmpeg 6; libobs's sources accept Debian 12's 5.1 as on Linux.
#
# Sourced after obs-studio.sh (its tarball, checksum and obs_app_fix); this file's hash keys
# the cache entry, so any change here rebuilds it. It also builds with the project's mingw-w64
# toolchain file (cmake/mingw-w64-x86_64.cmake).
OBS_WIN_TRIPLE=x86_64-w64-mingw32
OBS_WIN_ZLIB_VERSION=1.2.13
OBS_WIN_ZLIB_SHA256=71feb7947e3c00ef125f83b79a4e529bde31171e5babe48b391f06758d1ab0a1
OBS_WIN_JANSSON_VERSION=2.14
OBS_WIN_JANSSON_SHA256=c739578bf6b764aa0752db9a2fdadcfe921c78f1228c7ec0bb47fa804c55d17b
# Bookworm's security updates replace FFmpeg's point release: the checksum then fails loudly and
# the version here moves with it.
OBS_WIN_FFMPEG_VERSION=5.1.9
OBS_WIN_FFMPEG_SHA256=d9b593bb2ba93d4b50f74177e0cdcd41747e708596367deed0c30348a71dd176

# A shared machine: every compile runs at the lowest priority on at most two jobs.
OBS_WIN_JOBS=2
obs_win_nice() { nice -n 19 "$@"; }

# Runs a step's command with its output in $work/$1.log, printing the log's end if it fails.
obs_win_logged() {
  local log="$OBS_WIN_WORK/$1.log"
  shift
  "$@" >>"$log" 2>&1 || { tail -40 "$log"; tv_log "failed: see $log"; return 1; }
}

# Fetches Debian's source package $1 of suite $2 into the download cache, checks its tarball
# $3 against the sha256 $4, and unpacks it into the work folder.
obs_win_unpack() {
  local dl="$OBS_WIN_WORK/dl/$1"
  tv_fetch_debian_source "$1" "$2" "$dl"
  tv_check_sha256 "$dl/$3" "$4"
  tar -xf "$dl/$3" -C "$OBS_WIN_WORK"
}

# zlib, only for the profiler's compressed snapshots: Debian's dfsg tarball lacks win32/ (its
# resource file and mingw makefile), so its sources are compiled straight into libz.a.
obs_win_zlib() {
  local prefix=$1
  obs_win_unpack zlib bookworm "zlib_$OBS_WIN_ZLIB_VERSION.dfsg.orig.tar.bz2" "$OBS_WIN_ZLIB_SHA256"
  local src="$OBS_WIN_WORK/zlib-$OBS_WIN_ZLIB_VERSION.dfsg" obj="$OBS_WIN_WORK/zlib-build" f
  mkdir -p "$obj" "$prefix/lib" "$prefix/include"
  for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate \
    inftrees trees uncompr zutil; do
    obs_win_logged zlib obs_win_nice "$OBS_WIN_TRIPLE-gcc-posix" -O2 -D_LARGEFILE64_SOURCE=1 \
      -c "$src/$f.c" -o "$obj/$f.o"
  done
  rm -f "$prefix/lib/libz.a"
  "$OBS_WIN_TRIPLE-ar" rcs "$prefix/lib/libz.a" "$obj"/*.o
  cp "$src/zlib.h" "$src/zconf.h" "$prefix/include/"
}

# jansson, static.
obs_win_jansson() {
  local prefix=$1
  obs_win_unpack jansson bookworm "jansson_$OBS_WIN_JANSSON_VERSION.orig.tar.gz" \
    "$OBS_WIN_JANSSON_SHA256"
  local src="$OBS_WIN_WORK/jansson-$OBS_WIN_JANSSON_VERSION"
  obs_win_logged jansson cmake -S "$src" -B "$OBS_WIN_WORK/jansson-build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$TV_ROOT/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DJANSSON_BUILD_SHARED_LIBS=OFF -DJANSSON_EXAMPLES=OFF -DJANSSON_BUILD_DOCS=OFF \
    -DJANSSON_WITHOUT_TESTS=ON
  obs_win_logged jansson obs_win_nice cmake --build "$OBS_WIN_WORK/jansson-build" -j "$OBS_WIN_JOBS"
  obs_win_logged jansson cmake --install "$OBS_WIN_WORK/jansson-build"
}

# FFmpeg's libraries, as DLLs, with no codec, format, protocol or filter at all: libobs links
# avformat, avcodec, avutil, swscale and swresample (media remuxing, image files, scaling,
# resampling), but starting up and rendering needs none of their components. Hence libobs
# cannot decode an image file (graphics-ffmpeg.c) or remux a recording with these libraries.
# No external library either: --disable-autodetect also turns off the thread implementation,
# so Win32 threads are named; no nasm, so no hand-written x86 assembly. Linked with -static:
# else avutil imports libwinpthread-1.dll (mingw's clock_gettime and nanosleep) even with
# Win32 threads.
obs_win_ffmpeg() {
  local prefix=$1
  obs_win_unpack ffmpeg bookworm "ffmpeg_$OBS_WIN_FFMPEG_VERSION.orig.tar.xz" \
    "$OBS_WIN_FFMPEG_SHA256"
  local src="$OBS_WIN_WORK/ffmpeg-$OBS_WIN_FFMPEG_VERSION" build="$OBS_WIN_WORK/ffmpeg-build"
  mkdir -p "$build"
  (cd "$build" && obs_win_logged ffmpeg obs_win_nice "$src/configure" --prefix="$prefix" \
    --bindir="$prefix/bin/64bit" --shlibdir="$prefix/bin/64bit" \
    --disable-everything --disable-programs --disable-doc --enable-shared --disable-static \
    --arch=x86_64 --target-os=mingw32 --cross-prefix="$OBS_WIN_TRIPLE-" \
    --cc="$OBS_WIN_TRIPLE-gcc-posix" --cxx="$OBS_WIN_TRIPLE-g++-posix" \
    --disable-autodetect --enable-w32threads --disable-x86asm --disable-debug \
    --disable-avdevice --disable-avfilter --disable-postproc --disable-network \
    --extra-ldflags=-static)
  obs_win_logged ffmpeg obs_win_nice make -C "$build" -j "$OBS_WIN_JOBS"
  obs_win_logged ffmpeg make -C "$build" install
}

# The CMake file that builds libobs, libobs-opengl and obs-frontend-api with mingw-w64.
obs_win_cmake_file() {
  cat <<'CMAKE'
# libobs, libobs-opengl (WGL) and obs-frontend-api for mingw-w64. OBS's own Windows build
# needs MSVC (its flags, a Windows SDK version check, w32-pthreads); this one compiles the same
# sources with GCC and the posix thread model's winpthreads. OBS_SOURCE_DIR is the unpacked
# tarball of OBS_VERSION, OBS_DEPS_PREFIX holds zlib, jansson and FFmpeg, OBS_SHIM_INCLUDE Debian's
# header-only uthash and SIMDe reached without the rest of /usr/include.
cmake_minimum_required(VERSION 3.22)
project(obs-windows LANGUAGES C CXX)

set(src "${OBS_SOURCE_DIR}")
set(CMAKE_C_STANDARD 17)
set(CMAKE_CXX_STANDARD 17)

# No Windows file version resource: OBS's .rc files only carry the version and product name.
set(OBS_VERSION_CANONICAL "${OBS_VERSION}")
set(OBS_COMMIT "")
set(OBS_RELEASE_CANDIDATE 0)
set(OBS_BETA 0)
configure_file("${src}/libobs/obsversion.c.in" obsversion.c @ONLY)
configure_file("${src}/libobs/obsconfig.h.in" config/obsconfig.h @ONLY)

add_compile_definitions(UNICODE _UNICODE _CRT_SECURE_NO_WARNINGS _CRT_NONSTDC_NO_WARNINGS)

foreach(lib avcodec avformat avutil swscale swresample)
  add_library(FFmpeg::${lib} SHARED IMPORTED)
  set_target_properties(
    FFmpeg::${lib} PROPERTIES IMPORTED_IMPLIB "${OBS_DEPS_PREFIX}/lib/lib${lib}.dll.a"
                              INTERFACE_INCLUDE_DIRECTORIES "${OBS_DEPS_PREFIX}/include")
endforeach()

set(caption_sources caption.c cea708.c eia608.c eia608_charmap.c eia608_from_utf8.c mpeg.c scc.c
                    srt.c utf8.c xds.c)
list(TRANSFORM caption_sources PREPEND "${src}/deps/libcaption/src/")
add_library(caption STATIC ${caption_sources})
target_include_directories(caption PUBLIC "${src}/deps/libcaption"
                                   PRIVATE "${src}/deps/libcaption/caption")
target_compile_definitions(caption PRIVATE __STDC_CONSTANT_MACROS)

add_library(libobs SHARED "${CMAKE_CURRENT_BINARY_DIR}/obsversion.c")
set(libobs_sources
    obs-audio-controls.c obs-audio.c obs-av1.c obs-avc.c obs-data.c obs-display.c obs-encoder.c
    obs-hevc.c obs-hotkey-name-map.c obs-hotkey.c obs-missing-files.c obs-module.c obs-nal.c
    obs-output-delay.c obs-output.c obs-properties.c obs-scene.c obs-service.c
    obs-source-deinterlace.c obs-source-transition.c obs-source.c obs-video-gpu-encode.c obs-video.c
    obs-view.c obs.c
    util/array-serializer.c util/base.c util/bitstream.c util/bmem.c util/buffered-file-serializer.c
    util/cf-lexer.c util/cf-parser.c util/config-file.c util/crc32.c util/dstr.c
    util/file-serializer.c util/lexer.c util/pipe.c util/platform.c util/profiler.c util/task.c
    util/text-lookup.c util/utf8.c
    callback/calldata.c callback/decl.c callback/proc.c callback/signal.c
    media-io/audio-io.c media-io/audio-resampler-ffmpeg.c media-io/format-conversion.c
    media-io/media-remux.c media-io/video-fourcc.c media-io/video-frame.c media-io/video-io.c
    media-io/video-matrices.c media-io/video-scaler-ffmpeg.c
    graphics/axisang.c graphics/bounds.c graphics/effect-parser.c graphics/effect.c
    graphics/graphics-ffmpeg.c graphics/graphics-imports.c graphics/graphics.c graphics/image-file.c
    graphics/libnsgif/libnsgif.c graphics/math-extra.c graphics/matrix3.c graphics/matrix4.c
    graphics/plane.c graphics/quat.c graphics/shader-parser.c graphics/texture-render.c
    graphics/vec2.c graphics/vec3.c graphics/vec4.c
    # Windows
    audio-monitoring/win32/wasapi-enum-devices.c
    audio-monitoring/win32/wasapi-monitoring-available.c
    audio-monitoring/win32/wasapi-output.c obs-win-crash-handler.c obs-windows.c
    util/pipe-windows.c util/platform-windows.c util/threading-windows.c util/windows/device-enum.c
    util/windows/obfuscate.c util/windows/window-helpers.c)
list(TRANSFORM libobs_sources PREPEND "${src}/libobs/")
target_sources(libobs PRIVATE ${libobs_sources})
set_source_files_properties("${src}/libobs/obs-win-crash-handler.c"
                            PROPERTIES COMPILE_DEFINITIONS OBS_VERSION="${OBS_VERSION}")
# GCC has no structured exception handling in C: see obs-mingw-seh.h.
set_source_files_properties("${src}/libobs/util/platform-windows.c"
                            PROPERTIES COMPILE_OPTIONS "-include;obs-mingw-seh.h")
target_compile_definitions(libobs PRIVATE IS_LIBOBS PUBLIC ENABLE_HEVC HAVE_OBSCONFIG_H)
target_include_directories(
  libobs
  PUBLIC "${CMAKE_CURRENT_BINARY_DIR}/config" "${src}/libobs"
  PRIVATE "${OBS_DEPS_PREFIX}/include")
target_include_directories(libobs SYSTEM AFTER PRIVATE "${OBS_SHIM_INCLUDE}")
target_link_libraries(
  libobs
  PRIVATE caption FFmpeg::avcodec FFmpeg::avformat FFmpeg::avutil FFmpeg::swscale
          FFmpeg::swresample "${OBS_DEPS_PREFIX}/lib/libjansson.a" "${OBS_DEPS_PREFIX}/lib/libz.a"
          avrt dwmapi dxgi winmm rpcrt4 ole32 uuid shlwapi psapi version)
# winpthreads and the GCC runtime go into obs.dll: it imports only system DLLs and FFmpeg's.
target_link_options(libobs PRIVATE -static)
set_target_properties(libobs PROPERTIES PREFIX "" OUTPUT_NAME obs)

add_library(libobs-opengl SHARED)
set(gl_sources
    gl-helpers.c gl-indexbuffer.c gl-shader.c gl-shaderparser.c gl-stagesurf.c gl-subsystem.c
    gl-texture2d.c gl-texture3d.c gl-texturecube.c gl-vertexbuffer.c gl-windows.c gl-zstencil.c)
list(TRANSFORM gl_sources PREPEND "${src}/libobs-opengl/")
target_sources(libobs-opengl PRIVATE ${gl_sources} "${src}/deps/glad/src/glad.c"
                                     "${src}/deps/glad/src/glad_wgl.c")
target_include_directories(libobs-opengl PRIVATE "${src}/deps/glad/include")
# glad.c and glad_wgl.c both hold the tentative definition of gladGetProcAddressPtr, one
# variable only as a common symbol (MSVC's way, GCC's before version 10).
set_source_files_properties("${src}/deps/glad/src/glad.c" "${src}/deps/glad/src/glad_wgl.c"
                            PROPERTIES COMPILE_OPTIONS -fcommon)
target_link_libraries(libobs-opengl PRIVATE libobs opengl32 gdi32 user32)
target_link_options(libobs-opengl PRIVATE -static)
set_target_properties(libobs-opengl PROPERTIES PREFIX "")

add_library(obs-frontend-api SHARED "${src}/UI/obs-frontend-api/obs-frontend-api.cpp")
target_link_libraries(obs-frontend-api PRIVATE libobs)
target_link_options(obs-frontend-api PRIVATE -static)
set_target_properties(obs-frontend-api PROPERTIES PREFIX "")

install(DIRECTORY "${src}/libobs/" DESTINATION include/obs
        FILES_MATCHING PATTERN "*.h" PATTERN "*.hpp"
        PATTERN data EXCLUDE PATTERN cmake EXCLUDE PATTERN pkgconfig EXCLUDE)
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/config/obsconfig.h"
              "${src}/UI/obs-frontend-api/obs-frontend-api.h"
              "${src}/UI/obs-frontend-api/obs-frontend-internal.hpp" DESTINATION include/obs)
install(TARGETS libobs libobs-opengl obs-frontend-api
        RUNTIME DESTINATION bin/64bit ARCHIVE DESTINATION lib)
install(DIRECTORY "${src}/libobs/data/" DESTINATION data/libobs)
CMAKE
}

# libobs (obs.dll), libobs-opengl.dll and obs-frontend-api.dll from the OBS tarball, built in
# that order, with their import libraries, headers (include/obs) and effect files (data/libobs).
obs_win_obs() {
  local prefix=$1
  obs_win_unpack obs-studio trixie "obs-studio_$OBS_APP_VERSION+dfsg.orig.tar.xz" \
    "$OBS_APP_ORIG_SHA256"
  local src="$OBS_WIN_WORK/obs-studio-$OBS_APP_VERSION-sources"
  # Debian's header-only uthash and SIMDe without the rest of /usr/include, whose glibc
  # headers would break a mingw build.
  local shim="$OBS_WIN_WORK/shim-include"
  mkdir -p "$shim"
  ln -sfn /usr/include/uthash.h "$shim/uthash.h"
  ln -sfn /usr/include/simde "$shim/simde"
  # OBS includes <Windows.h> and <Unknwn.h> as MSVC's case-blind file system allows; mingw's
  # headers are lower case.
  ln -sfn "/usr/$OBS_WIN_TRIPLE/include/windows.h" "$shim/Windows.h"
  ln -sfn "/usr/$OBS_WIN_TRIPLE/include/unknwn.h" "$shim/Unknwn.h"
  # The PE import checks of util/platform-windows.c (is this DLL an OBS plugin, does it import
  # Qt 5) read the mapped file inside __try/__except, which GCC does not know in C. They run
  # without the guard: a malformed module faults instead of counting as a plugin.
  cat >"$shim/obs-mingw-seh.h" <<'SEH'
#pragma once
#define __try if (1)
#define __except(filter) else if (0)
SEH
  # The security products' log lines (Windows Security Center's COM interfaces) need wscapi.h
  # and iwscapi.h, which mingw-w64 lacks: left out, with their call.
  local win="$src/libobs/obs-windows.c"
  obs_app_fix "$win" $'#include <wscapi.h>\n#include <iwscapi.h>\n' ''
  obs_app_fix "$win" $'static const char *get_str_for_state(int state)\n' \
    $'#if 0 /* no wscapi.h in mingw-w64 */\nstatic const char *get_str_for_state(int state)\n'
  obs_app_fix "$win" $'\nvoid log_system_info(void)\n{' $'#endif\n\nvoid log_system_info(void)\n{'
  obs_app_fix "$win" $'\tlog_security_products();\n' ''
  # util/threading-windows.h (public: plugins include it too) uses three MSVC intrinsics that
  # mingw-w64's intrin.h does not have; GCC's atomics and plain volatile loads stand in, as
  # MSVC compiles them on x86-64.
  local intrinsics
  intrinsics=$(cat <<'INTRINSICS'
#include <string.h>

#ifdef __MINGW32__
static inline char _InterlockedExchange8(volatile char *ptr, char val)
{
	return __atomic_exchange_n(ptr, val, __ATOMIC_SEQ_CST);
}

static inline char __iso_volatile_load8(const volatile char *ptr)
{
	return *ptr;
}

static inline int __iso_volatile_load32(const volatile int *ptr)
{
	return *ptr;
}
#endif
INTRINSICS
  )
  obs_app_fix "$src/libobs/util/threading-windows.h" $'#include <string.h>\n' "$intrinsics"$'\n'
  # EXPORT is __declspec(dllexport) only for MSVC; under mingw it became a visibility attribute
  # that PE ignores, so ld exported every global symbol, static libraries' too (winpthreads,
  # the unwinder, uuid's GUIDs: 4589 names from obs.dll). As with MSVC, the DLLs now export
  # what OBS marks, and a plugin's MODULE_EXPORT functions are exported the same way.
  obs_app_fix "$src/libobs/util/c99defs.h" \
    $'#ifdef _MSC_VER\n#define EXPORT __declspec(dllexport)' \
    $'#if defined(_MSC_VER) || defined(__MINGW32__)\n#define EXPORT __declspec(dllexport)'
  # util/buffered-file-serializer.c takes min() and max() from MSVC's stdlib.h on Windows;
  # mingw-w64 only has them as macros of windef.h, not included there.
  obs_app_fix "$src/libobs/util/buffered-file-serializer.c" \
    $'#ifndef _WIN32\nstatic inline size_t max(' \
    $'#if !defined(_WIN32) || !defined(max)\nstatic inline size_t max('
  mkdir -p "$OBS_WIN_WORK/obs-cmake"
  obs_win_cmake_file >"$OBS_WIN_WORK/obs-cmake/CMakeLists.txt"
  local build="$OBS_WIN_WORK/obs-build" t
  obs_win_logged obs cmake -S "$OBS_WIN_WORK/obs-cmake" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$TV_ROOT/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DOBS_VERSION="$OBS_APP_VERSION" -DOBS_SOURCE_DIR="$src" -DOBS_DEPS_PREFIX="$prefix" \
    -DOBS_SHIM_INCLUDE="$shim"
  for t in libobs libobs-opengl obs-frontend-api; do
    obs_win_logged obs obs_win_nice cmake --build "$build" -j "$OBS_WIN_JOBS" --target "$t"
  done
  obs_win_logged obs cmake --install "$build"
}

# Builds and installs into $1.
build_obs_windows() {
  local dest=$1
  OBS_WIN_WORK="$1.work"
  rm -rf "$OBS_WIN_WORK" && mkdir -p "$OBS_WIN_WORK"
  obs_win_zlib "$dest"
  obs_win_jansson "$dest"
  obs_win_ffmpeg "$dest"
  obs_win_obs "$dest"
  # What the prefix must hold, and DLLs that import only system DLLs and each other: a mingw
  # runtime DLL (winpthreads, libgcc, libstdc++) would be missing on a user's Windows.
  local f
  for f in bin/64bit/obs.dll bin/64bit/libobs-opengl.dll bin/64bit/obs-frontend-api.dll \
    bin/64bit/avcodec-59.dll bin/64bit/avformat-59.dll bin/64bit/avutil-57.dll \
    bin/64bit/swscale-6.dll bin/64bit/swresample-4.dll lib/libobs.dll.a \
    lib/libobs-frontend-api.dll.a include/obs/obs.h include/obs/obsconfig.h \
    include/obs/obs-frontend-api.h include/obs/obs-frontend-internal.hpp \
    data/libobs/default.effect; do
    [ -e "$dest/$f" ] || { tv_log "libobs for Windows lacks $f"; return 1; }
  done
  for f in "$dest"/bin/64bit/*.dll; do
    if "$OBS_WIN_TRIPLE-objdump" -p "$f" | grep -iE 'DLL Name: (libwinpthread|libgcc|libstdc)'; then
      tv_log "$f imports a mingw runtime DLL"
      return 1
    fi
  done
  rm -rf "$OBS_WIN_WORK"
}
