#!/usr/bin/env bash
# Builds what scripts/trixie-run.sh needs, into the dependency cache beside setup.sh's
# entries: the Debian 13 userland with Wine 10 (about 5-7 minutes, mostly downloading) and its
# Wine 10 prefix (about 30 s). Idempotent: a built entry returns at once. Needs root
# (debootstrap, chroot).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
source "$TV_ROOT/scripts/deps/trixie.sh"
source "$TV_ROOT/scripts/deps/wine10-prefix.sh"

tv_install_packages debootstrap
tv_cache_build build_trixie "$TV_TRIXIE"
tv_cache_build build_wine10_prefix "$TV_WINE10_PREFIX"
