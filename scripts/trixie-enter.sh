#!/usr/bin/env bash
# Entering the Debian 13 userland of scripts/deps/trixie.sh. Sourced; needs env.sh.

# Runs a command (an absolute path or a name found on the userland's PATH) inside the userland
# $1, with its own /proc, the machine's /dev, /sys and /tmp (shared, so that X displays, their
# lock files and wineserver's sockets are seen alike inside and out), and each folder named in
# TRIXIE_BINDS (an array) bind-mounted at the same absolute path with whatever is mounted
# below it (the Windows tests' small file systems), so that paths given to the command mean the
# same inside. It starts in the current folder when that is bound.
#
# chroot with bind mounts, as root: CI runs as root, and the machine then needs nothing beyond
# util-linux. The mounts are made in a private mount namespace (unshare --mount), which is the
# process's own: the machine's mount table never sees them, and they go with the namespace's
# last process, however the command ends (killed too), so nothing is left to unmount. The
# command replaces this process (no fork), so signals reach it as they would outside. A
# non-root machine would do the same in a user namespace: `bwrap --bind ROOT / --proc /proc
# --dev-bind /dev /dev --bind DIR DIR ...` or `unshare --map-root-user --mount` around the
# same mounts (dpkg-owned files then appear owned by nobody, which Wine does not mind).
#
# trixie_command sets TRIXIE_ENTER to that command line (for a caller that execs it);
# trixie_enter runs it.
trixie_enter() {
  trixie_command "$@" && "${TRIXIE_ENTER[@]}"
}
trixie_command() {
  local root=$1
  shift
  [ "$(id -u)" -eq 0 ] || { tv_log "the Debian 13 userland is entered as root (chroot)"; return 1; }
  exec_in_userland() {
    local root=$1 nbinds=$2 d
    shift 2
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    mount --rbind /sys "$root/sys"
    mount --bind /tmp "$root/tmp"
    for d in "${@:1:$nbinds}"; do
      mkdir -p "$root$d"
      mount --rbind "$d" "$root$d"
    done
    shift "$nbinds"
    local here=/
    [ -d "$root$PWD" ] && here=$PWD
    exec chroot "$root" /bin/sh -c 'cd "$0" && exec "$@"' "$here" "$@"
  }
  local binds=() d
  for d in "${TRIXIE_BINDS[@]}"; do
    [ -d "$d" ] && binds+=("$(realpath "$d")")
  done
  TRIXIE_ENTER=(unshare --mount --propagation private \
    bash -c "$(declare -f exec_in_userland); exec_in_userland \"\$@\"" _ \
    "$root" "${#binds[@]}" "${binds[@]}" \
    /usr/bin/env -u LD_PRELOAD -u LD_LIBRARY_PATH PATH=/usr/local/bin:/usr/bin:/bin "$@")
}
