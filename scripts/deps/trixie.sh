# Recipe: a Debian 13 ("trixie") userland in a folder, for running the Windows tree's
# programs under Wine 10. Debian 12's Wine 8 cannot start libobs's Direct3D 11 renderer: its
# HLSL compiler refuses libobs's own default.effect (calls of user-defined functions, the
# ternary operator, SampleLevel, ddx, sin, log). Wine 10's compiles it, and its wined3d gives
# Direct3D 11 at feature level 11_0 over Mesa's llvmpipe on an Xvfb display. Programs
# cross-built by Debian 12's mingw-w64 run there unchanged; scripts/trixie-run.sh runs a
# command inside it.
#
# Made with debootstrap (minbase) from the Debian archive that this machine's own apt sources
# name, so the recipe holds no archive address. Downloading takes about 7 minutes; the finished
# userland is about 1 GB. Only 64-bit Wine: a notice about syswow64\rundll32.exe is harmless.
#
# Sourced by the scripts that build it; this file's hash keys the cache entry, so any change
# here remakes it. Entering the userland is scripts/trixie-enter.sh's, which builds nothing.
TRIXIE_PACKAGES=(
  # Wine 10 (64-bit), a display server, and what Wine loads at run time without depending on
  # it (debootstrap installs no Recommends): Mesa's GL for wined3d, the X extensions of its
  # X11 driver, and the fonts its prefix is given.
  wine wine64 xvfb xauth ca-certificates
  libgl1 libglx-mesa0 libgl1-mesa-dri
  libxrandr2 libxrender1 libxi6 libxcursor1 libxcomposite1 libxinerama1 libxfixes3 libxxf86vm1
  fonts-wine
)

# Makes the userland in $1. Needs root (debootstrap unpacks with chroot and mknod); a
# non-root machine would build it with `debootstrap --variant=fakechroot` under fakechroot, or
# `mmdebstrap --mode=unshare` in a user namespace.
source "$TV_ROOT/scripts/trixie-enter.sh"

build_trixie() {
  local dest=$1 work="$1.work" uri
  uri=$(tv_debian_archive) || { tv_log "no Debian archive found in the apt configuration"; return 1; }
  command -v debootstrap >/dev/null || { tv_log "debootstrap is not installed"; return 1; }
  rm -rf "$work" && mkdir -p "$work"
  local include
  include=$(IFS=,; echo "${TRIXIE_PACKAGES[*]}")
  tv_log "making a Debian 13 userland (about 7 minutes of downloading): $work/debootstrap.log"
  nice -n 10 debootstrap --variant=minbase --include="$include" \
    --keyring=/usr/share/keyrings/debian-archive-keyring.gpg \
    trixie "$dest" "$uri" >"$work/debootstrap.log" 2>&1 || {
    tail -20 "$work/debootstrap.log"
    [ -f "$dest/debootstrap/debootstrap.log" ] && tail -20 "$dest/debootstrap/debootstrap.log"
    return 1
  }
  # The downloaded packages are not needed once unpacked (about 400 MB).
  rm -f "$dest"/var/cache/apt/archives/*.deb
  # What the userland must run (Wine needs /proc: it finds its libraries through /proc/self).
  local v
  v=$(trixie_enter "$dest" wine --version) || { tv_log "no Wine in the Debian 13 userland"; return 1; }
  case "$v" in
    wine-10.*) ;;
    *) tv_log "the Debian 13 userland has $v, not Wine 10"; return 1 ;;
  esac
  [ -x "$dest/usr/bin/Xvfb" ] || { tv_log "no Xvfb in the Debian 13 userland"; return 1; }
  rm -rf "$work"
}
