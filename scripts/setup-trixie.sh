#!/usr/bin/env bash
# Builds what scripts/trixie-run.sh needs, into the dependency cache beside setup.sh's
# entries: the Debian 13 userland with Wine 10 (about 5-7 minutes, mostly downloading), its
# Wine 10 prefix (about 30 s), and libobs for Windows with its Direct3D 11 renderer (about
# 2 minutes, after setup.sh has built libobs for Windows). Idempotent: a built entry returns
# at once. Needs root (debootstrap, chroot) and debootstrap installed; run setup.sh first.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
source "$TV_ROOT/scripts/deps/obs-studio.sh"
source "$TV_ROOT/scripts/deps/obs-windows.sh"
source "$TV_ROOT/scripts/deps/obs-d3d11.sh"
source "$TV_ROOT/scripts/deps/trixie.sh"
source "$TV_ROOT/scripts/deps/wine10-prefix.sh"

tv_install_packages debootstrap
tv_cache_build build_trixie "$TV_TRIXIE"
tv_cache_build build_wine10_prefix "$TV_WINE10_PREFIX"
[ -d "$TV_OBS_WINDOWS" ] || { tv_log "libobs for Windows is not built: run scripts/setup.sh"; exit 1; }
tv_cache_build build_obs_d3d11 "$TV_OBS_D3D11"
