#!/usr/bin/env bash
# Proves that the README's test command works on a machine with nothing installed: makes a
# minimal Debian 12 chroot with debootstrap, clones this repository's HEAD into it and runs
# .ci/run there with CI=true, timing the cold run and then a warm one. Needs root.
#
# Usage: scripts/ci-in-fresh-debian.sh [CHROOT_DIR]   (default: /var/tmp/tallyvane-fresh)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

root=${1:-/var/tmp/tallyvane-fresh}
archive=$(tv_debian_archive) || { tv_log "no Debian archive in the apt configuration"; exit 1; }

tv_install_packages debootstrap

cleanup() {
  for m in dev/pts dev/shm dev proc sys; do umount -l "$root/$m" 2>/dev/null || true; done
}
trap cleanup EXIT

if [ ! -f "$root/.bootstrapped" ]; then
  rm -rf "$root"
  tv_log "debootstrap bookworm into $root"
  debootstrap --variant=minbase bookworm "$root" "$archive" >/dev/null
  touch "$root/.bootstrapped"
fi
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
mount -t tmpfs tmpfs "$root/dev/shm"
mount -t proc proc "$root/proc"
mount -t sysfs sys "$root/sys"

# CI clones with git; the chroot gets the clone from outside, so it needs no git of its own.
rm -rf "$root/src"
git clone -q "$TV_ROOT" "$root/src"

for run in cold warm; do
  tv_log "$run run of .ci/run"
  start=$(date +%s)
  chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root CI=true \
    bash -c 'cd /src && bash .ci/run' </dev/null >"$root/ci-$run.log" 2>&1 || {
    tail -40 "$root/ci-$run.log"
    echo "$run run FAILED after $(($(date +%s) - start)) s"
    exit 1
  }
  echo "$run run: $(($(date +%s) - start)) s; $(tail -1 "$root/ci-$run.log")"
done
