# Recipe: libobs's Direct3D 11 renderer, libobs-d3d11.dll 30.2.3, cross-built with mingw-w64
# from the same Debian source tarball as libobs for Windows (scripts/deps/obs-windows.sh),
# against that obs.dll. The entry is a copy of the Windows libobs prefix (hard links: nothing
# in a prefix is ever written) with libobs-d3d11.dll added to bin/64bit, where libobs finds it
# by name when obs_video_info.graphics_module is "libobs-d3d11"; both renderers then lie side
# by side.
#
# A recipe of its own rather than more of obs-windows.sh: a change to the renderer's build
# rebuilds this DLL alone (about 2 minutes), not FFmpeg, obs.dll and libobs-opengl.dll (more
# than 10). Only Wine 10 runs this renderer (Debian 12's Wine 8's HLSL compiler refuses libobs's
# default.effect): see scripts/deps/trixie.sh and scripts/trixie-run.sh.
#
# Proven under Wine 10 on Xvfb: obs_reset_video with graphics_module "libobs-d3d11" succeeds
# (wined3d over Mesa llvmpipe, feature level 11_0; DXGI names the adapter "NVIDIA GeForce GTX
# 470", which wined3d reports for any GL driver), libobs compiles its effects, and
# obs_shutdown leaves bnum_allocs() at 0.
#
# Sourced after obs-studio.sh (its tarball, checksum and obs_app_fix) and obs-windows.sh (the
# prefix it builds on, the triple, the shared priority); this file's hash, theirs and the
# mingw-w64 toolchain file's key the cache entry.

# The CMake file that builds libobs-d3d11 alone. OBS_SOURCE_DIR is the unpacked tarball,
# OBS_PREFIX the Windows libobs prefix (headers, import library), OBS_SHIM_INCLUDE the headers
# mingw-w64 lacks or spells differently.
obs_d3d11_cmake_file() {
  cat <<'CMAKE'
cmake_minimum_required(VERSION 3.22)
project(obs-d3d11 LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 17)

set(src "${OBS_SOURCE_DIR}/libobs-d3d11")
add_library(libobs-d3d11 SHARED
  "${src}/d3d11-duplicator.cpp" "${src}/d3d11-indexbuffer.cpp" "${src}/d3d11-rebuild.cpp"
  "${src}/d3d11-samplerstate.cpp" "${src}/d3d11-shader.cpp" "${src}/d3d11-shaderprocessor.cpp"
  "${src}/d3d11-stagesurf.cpp" "${src}/d3d11-subsystem.cpp" "${src}/d3d11-texture2d.cpp"
  "${src}/d3d11-texture3d.cpp" "${src}/d3d11-vertexbuffer.cpp" "${src}/d3d11-zstencilbuffer.cpp")
# As obs.dll was built (its public definitions); no GPU priority, as OBS's default build.
target_compile_definitions(libobs-d3d11 PRIVATE UNICODE _UNICODE _CRT_SECURE_NO_WARNINGS
                           ENABLE_HEVC HAVE_OBSCONFIG_H GPU_PRIORITY_VAL=0)
target_include_directories(libobs-d3d11 PRIVATE "${OBS_PREFIX}/include/obs")
target_include_directories(libobs-d3d11 SYSTEM AFTER PRIVATE "${OBS_SHIM_INCLUDE}")
# gdi32: the D3DKMT adapter queries (hardware scheduling status).
target_link_libraries(libobs-d3d11 PRIVATE "${OBS_PREFIX}/lib/libobs.dll.a"
                      d3d9 d3d11 d3dcompiler dxgi shcore gdi32)
target_link_options(libobs-d3d11 PRIVATE -static)
set_target_properties(libobs-d3d11 PROPERTIES PREFIX "")
install(TARGETS libobs-d3d11 RUNTIME DESTINATION bin/64bit)
CMAKE
}

# Debian's dfsg tarball lacks d3d11-rebuild.cpp, which recreates every Direct3D object after
# the device is lost (removed or reset). This stand-in defines what the rest of the renderer
# calls outside that path, the timers' queries that their constructors make, and ends the
# program with a clear message where the original would rebuild a lost device.
obs_d3d11_rebuild_standin() {
  cat <<'CPP'
// Stand-in for OBS's d3d11-rebuild.cpp, which Debian's source tarball does not ship (written
// for the project's build of libobs-d3d11; see scripts/deps/obs-d3d11.sh). A lost device is
// not rebuilt: libobs stops with a message saying so.
#include "d3d11-subsystem.hpp"

void gs_timer::Rebuild(ID3D11Device *dev)
{
	D3D11_QUERY_DESC desc = {D3D11_QUERY_TIMESTAMP, 0};
	HRESULT hr = dev->CreateQuery(&desc, query_begin.Assign());
	if (FAILED(hr))
		throw HRError("Failed to create timer", hr);
	hr = dev->CreateQuery(&desc, query_end.Assign());
	if (FAILED(hr))
		throw HRError("Failed to create timer", hr);
}

void gs_timer_range::Rebuild(ID3D11Device *dev)
{
	D3D11_QUERY_DESC desc = {D3D11_QUERY_TIMESTAMP_DISJOINT, 0};
	HRESULT hr = dev->CreateQuery(&desc, query_disjoint.Assign());
	if (FAILED(hr))
		throw HRError("Failed to create timer range", hr);
}

void gs_device::RebuildDevice()
{
	bcrash("Direct3D 11 device lost (removed or reset): this build of "
	       "libobs-d3d11 cannot rebuild it");
}
CPP
}

# The part of the Windows Driver Kit's d3dkmthk.h that the renderer uses (mingw-w64 has none):
# opening an adapter by LUID and asking for its hardware scheduling capabilities, whose
# answer goes into the log only. gdi32 exports the functions.
obs_d3d11_d3dkmthk() {
  cat <<'HEADER'
#pragma once
#include <windows.h>
#include <winternl.h>

typedef UINT D3DKMT_HANDLE;

typedef struct _D3DKMT_OPENADAPTERFROMLUID {
	LUID AdapterLuid;
	D3DKMT_HANDLE hAdapter;
} D3DKMT_OPENADAPTERFROMLUID;

typedef struct _D3DKMT_CLOSEADAPTER {
	D3DKMT_HANDLE hAdapter;
} D3DKMT_CLOSEADAPTER;

typedef enum _KMTQUERYADAPTERINFOTYPE {
	KMTQAITYPE_WDDM_2_7_CAPS = 70,
	KMTQAITYPE_WDDM_2_9_CAPS = 90,
} KMTQUERYADAPTERINFOTYPE;

typedef struct _D3DKMT_QUERYADAPTERINFO {
	D3DKMT_HANDLE hAdapter;
	KMTQUERYADAPTERINFOTYPE Type;
	VOID *pPrivateDriverData;
	UINT PrivateDriverDataSize;
} D3DKMT_QUERYADAPTERINFO;

typedef struct _D3DKMT_WDDM_2_7_CAPS {
	union {
		struct {
			UINT HwSchSupported : 1;
			UINT HwSchEnabled : 1;
			UINT HwSchEnabledByDefault : 1;
			UINT IndependentVidPnVSyncControl : 1;
			UINT Reserved : 28;
		};
		UINT Value;
	};
} D3DKMT_WDDM_2_7_CAPS;

#define DXGK_FEATURE_SUPPORT_ALWAYS_OFF ((UINT)0)
#define DXGK_FEATURE_SUPPORT_EXPERIMENTAL ((UINT)1)
#define DXGK_FEATURE_SUPPORT_STABLE ((UINT)2)
#define DXGK_FEATURE_SUPPORT_ALWAYS_ON ((UINT)3)

typedef struct _D3DKMT_WDDM_2_9_CAPS {
	union {
		struct {
			UINT HwSchSupportState : 2;
			UINT HwSchEnabled : 1;
			UINT SelfRefreshMemorySupported : 1;
			UINT Reserved : 28;
		};
		UINT Value;
	};
} D3DKMT_WDDM_2_9_CAPS;

#ifdef __cplusplus
extern "C" {
#endif
NTSTATUS WINAPI D3DKMTOpenAdapterFromLuid(D3DKMT_OPENADAPTERFROMLUID *desc);
NTSTATUS WINAPI D3DKMTQueryAdapterInfo(const D3DKMT_QUERYADAPTERINFO *desc);
NTSTATUS WINAPI D3DKMTCloseAdapter(const D3DKMT_CLOSEADAPTER *desc);
#ifdef __cplusplus
}
#endif
HEADER
}

# Builds into $1: the Windows libobs prefix with libobs-d3d11.dll added.
build_obs_d3d11() {
  local dest=$1 work="$1.work"
  [ -f "$TV_OBS_WINDOWS/bin/64bit/obs.dll" ] || { tv_log "libobs for Windows is not built"; return 1; }
  rm -rf "$work" && mkdir -p "$work/dl"
  tv_fetch_debian_source obs-studio trixie "$work/dl"
  local tarball="$work/dl/obs-studio_$OBS_APP_VERSION+dfsg.orig.tar.xz"
  tv_check_sha256 "$tarball" "$OBS_APP_ORIG_SHA256"
  local top="obs-studio-$OBS_APP_VERSION-sources"
  tar -xJf "$tarball" -C "$work" "$top/libobs-d3d11"
  local src="$work/$top" d3d="$work/$top/libobs-d3d11"

  [ ! -e "$d3d/d3d11-rebuild.cpp" ] || {
    tv_log "the tarball now ships d3d11-rebuild.cpp: drop the stand-in"
    return 1
  }
  obs_d3d11_rebuild_standin >"$d3d/d3d11-rebuild.cpp"
  # MSVC-only spellings: std::exception constructed from a message (an MSVC extension), and
  # std::max of uint32_t and int, which MSVC's max macro from windows.h takes.
  obs_app_fix "$d3d/d3d11-shader.cpp" 'throw exception("Checksum mismatch");' \
    'throw runtime_error("Checksum mismatch");'
  obs_app_fix "$d3d/d3d11-subsystem.cpp" 'max(data->num_backbuffers, 2);' \
    'max(data->num_backbuffers, 2U);'

  local shim="$work/shim-include"
  mkdir -p "$shim"
  obs_d3d11_d3dkmthk >"$shim/d3dkmthk.h"
  # As for obs.dll: MSVC's case-blind header names.
  ln -sfn "/usr/$OBS_WIN_TRIPLE/include/windows.h" "$shim/Windows.h"
  ln -sfn "/usr/$OBS_WIN_TRIPLE/include/unknwn.h" "$shim/Unknwn.h"

  mkdir -p "$work/cmake"
  obs_d3d11_cmake_file >"$work/cmake/CMakeLists.txt"
  cp -al "$TV_OBS_WINDOWS" "$dest"
  OBS_WIN_WORK=$work obs_win_logged d3d11 cmake -S "$work/cmake" -B "$work/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$TV_ROOT/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX="$dest" \
    -DOBS_SOURCE_DIR="$src" -DOBS_PREFIX="$TV_OBS_WINDOWS" -DOBS_SHIM_INCLUDE="$shim"
  OBS_WIN_WORK=$work obs_win_logged d3d11 obs_win_nice cmake --build "$work/build" \
    -j "$OBS_WIN_JOBS"
  OBS_WIN_WORK=$work obs_win_logged d3d11 cmake --install "$work/build"

  # A DLL that imports only system DLLs and obs.dll (no mingw runtime DLL).
  local dll="$dest/bin/64bit/libobs-d3d11.dll"
  [ -f "$dll" ] || { tv_log "no libobs-d3d11.dll was built"; return 1; }
  if "$OBS_WIN_TRIPLE-objdump" -p "$dll" | grep -iE 'DLL Name: (libwinpthread|libgcc|libstdc)'; then
    tv_log "$dll imports a mingw runtime DLL"
    return 1
  fi
  rm -rf "$work"
}
