#!/usr/bin/env bash
# Installs the plugin into the OBS Studio a Linux user already has, where OBS looks for a user's
# plugins:
#   <config>/obs-studio/plugins/tallyvane/bin/64bit/tallyvane.so
#   <config>/obs-studio/plugins/tallyvane/data/   (when the module has a data folder)
#   <config>/obs-studio/plugins/tallyvane/install-manifest.txt   (what was installed)
# <config> is the argument, else $XDG_CONFIG_HOME, else ~/.config.
#
# The OBS is `obs` on PATH, or PREFIX/bin/obs with --obs PREFIX (an install prefix: /usr for a
# distribution's package). Its `obs --version` must say 30.2 or newer, the oldest libobs whose API
# the module uses; an older OBS, or none, is refused before anything changes.
#
# Without --module it builds the release module (optimised, no sanitizers, no test probe,
# stripped, its debug information left beside it in the tree as tallyvane.so.debug) in its own
# tree, build/linux-install, against that OBS's libobs and frontend API: their headers and CMake
# packages (libobs, obs-frontend-api) under the prefix, as a distribution's development package
# installs them. When they are missing and the OBS is the version of the project's recipe, it
# builds libobs alone from that version's source into the dependency cache
# (scripts/deps/libobs.sh). No OBS Studio of the project's is built.
#
# --module FILE installs that build of tallyvane.so instead, as it stands (the OBS tests install
# the native test tree's product module). Either way a module that carries the test probe (the
# test host's tallyvane_probe build) is refused. The library is replaced whole, so an OBS that is
# running keeps the one it loaded until it restarts.
#
# --uninstall removes what the manifest lists, each file only while it is as installed, then the
# folders that this leaves empty; whatever else the user put there stays.
#
# Either way it changes only folders of the user who runs it (root keeps to root's own; the
# folders above the configuration folder may also be root's), and follows no symbolic link below
# the configuration folder: another user's folder, or such a link, is refused before anything
# changes. Each file is written as a new file of its own beside its place and renamed over it.
set -euo pipefail
shopt -s inherit_errexit
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

# The oldest OBS Studio whose libobs API the module uses (as in cmake/TallyvaneDependencies.cmake).
OLDEST_MAJOR=30
OLDEST_MINOR=2

usage() {
  echo "usage: $0 [--obs PREFIX] [--module FILE] [CONFIG_DIR]" >&2
  echo "       $0 --uninstall [CONFIG_DIR]" >&2
  exit 2
}
refuse() { tv_log "$*"; exit 1; }

module=""
config=""
obs_prefix=""
uninstall=0
while [ $# -gt 0 ]; do
  case "$1" in
    --module) [ $# -ge 2 ] || usage; module=$2; shift 2 ;;
    --obs) [ $# -ge 2 ] || usage; obs_prefix=$2; shift 2 ;;
    --uninstall) uninstall=1; shift ;;
    -h|--help) usage ;;
    -*) usage ;;
    *) [ -z "$config" ] || usage; config=$1; shift ;;
  esac
done
[ "$uninstall" -eq 0 ] || [ -z "$module$obs_prefix" ] || usage
config=${config:-${XDG_CONFIG_HOME:-$HOME/.config}}
# Paths as given stay valid once the build below works in the checkout.
absolute() { case "$1" in /*|'') echo "$1" ;; *) echo "$PWD/$1" ;; esac; }
config=$(absolute "$config")
obs_prefix=$(absolute "$obs_prefix")
module=$(absolute "$module")

# Everything this script writes or removes is in folders of the user who runs it (root too keeps
# to root's own), reached by no symbolic link below the configuration folder: a link there would
# lead a write or a removal elsewhere, and into another user's folder that user can put one at
# any time.
me=$(id -u)
# Refuses $1 unless the user running this owns it, or, with a second argument, root does.
refuse_foreign() {
  local owner
  owner=$(stat -c %u -- "$1")
  [ "$owner" = "$me" ] || { [ $# -gt 1 ] && [ "$owner" = 0 ]; } ||
    refuse "refusing $1: it belongs to uid $owner, not to uid $me running this script; nothing changed"
}
# The configuration folder as named, when that is a link, and every folder above its real path:
# those belong to root or to this user, so no one else can put a link in between.
while [[ "$config" == ?*/ ]]; do config=${config%/}; done
[ ! -L "$config" ] || refuse_foreign "$config"
config=$(realpath -m -- "$config")
above=""
while IFS= read -r part; do
  above+=/$part
  [ ! -e "$above" ] || refuse_foreign "$above" or-root
done < <(dirname -- "$config" | tr / '\n' | sed '/^$/d')
[ ! -e "$config" ] || refuse_foreign "$config"

plugin="$config/obs-studio/plugins/tallyvane"
manifest="$plugin/install-manifest.txt"

# Whether $1 is a path as this script writes one into the manifest: relative, its components
# neither empty nor "." nor "..", and no blank at either end.
plain_path() {
  case "$1" in '' | /* | [[:space:]]* | *[[:space:]]) return 1 ;; esac
  case "/$1/" in *//* | */./* | */../*) return 1 ;; esac
}

# Prints the entries of the manifest as "<sha256> <path>" lines, after checking that every line
# is a comment or such an entry with a plain relative path; a damaged manifest stops everything.
read_manifest() {
  local line n=0 entry='^([0-9a-f]{64})  (.*)$'
  while IFS= read -r line || [ -n "$line" ]; do
    n=$((n + 1))
    case "$line" in '#'*|'') continue ;; esac
    if ! [[ "$line" =~ $entry ]] || ! plain_path "${BASH_REMATCH[2]}"; then
      refuse "$manifest line $n is not '<sha256>  <path inside the folder>': $line; nothing changed"
    fi
    echo "${BASH_REMATCH[1]} ${BASH_REMATCH[2]}"
  done <"$manifest"
}

# Refuses $2/$1 when it, or a folder on the way to it from $2 (the plugin's folder unless
# given), is a symbolic link, or such a folder is not this user's: so that a plain path stays
# inside the folder, and in this user's hands.
refuse_unsafe() {
  local rel=$1 path=${2:-$plugin}
  while :; do
    path+=/${rel%%/*}
    [ ! -L "$path" ] || refuse "refusing $path: it is a symbolic link; nothing changed"
    [ ! -d "$path" ] || refuse_foreign "$path"
    [[ "$rel" == */* ]] || break
    rel=${rel#*/}
  done
}

# Removes the manifest's files that are still as installed, except those named in the
# associative array named $1, then the folders left empty, up to the plugin's folder itself.
# Counts the files that went in `removed`; tells about those that changed.
removed=0
remove_listed() {
  local -n keep_ref=$1
  local entries entry hash path dirs=() d
  entries=$(read_manifest)
  # The path is the rest of the line whole: read would drop blanks at its ends.
  while IFS= read -r entry; do
    [ -n "$entry" ] || continue
    hash=${entry%% *}
    path=${entry#* }
    [ -z "${keep_ref[$path]+x}" ] || continue
    if [ ! -e "$plugin/$path" ]; then
      continue
    elif [ "$(sha256sum <"$plugin/$path" | cut -d' ' -f1)" != "$hash" ]; then
      tv_log "leaving $plugin/$path: it changed since it was installed"
    else
      rm -f "$plugin/$path"
      removed=$((removed + 1))
      d=$(dirname "$path")
      while [ "$d" != . ]; do dirs+=("$d"); d=$(dirname "$d"); done
    fi
  done <<<"$entries"
  # Longest first, so a folder's emptied subfolders go before it.
  if [ ${#dirs[@]} -gt 0 ]; then
    while IFS= read -r d; do
      rmdir "$plugin/$d" 2>/dev/null || true
    done < <(printf '%s\n' "${dirs[@]}" | sort -u | awk '{print length($0), $0}' | sort -rn | cut -d' ' -f2-)
  fi
}

# The plugin's folder, its manifest, and the manifest's paths; a damaged manifest, or one whose
# paths lead out of the folder, stops an install as well as an uninstall, before anything
# changes.
refuse_unsafe obs-studio/plugins/tallyvane/install-manifest.txt "$config"
if [ -f "$manifest" ]; then
  entries=$(read_manifest)
  while IFS= read -r entry; do
    [ -z "$entry" ] || refuse_unsafe "${entry#* }"
  done <<<"$entries"
fi

if [ "$uninstall" -eq 1 ]; then
  if [ ! -f "$manifest" ]; then
    if [ -e "$plugin/bin/64bit/tallyvane.so" ]; then
      refuse "$plugin/bin/64bit/tallyvane.so has no install-manifest.txt beside it, so this" \
        "script did not install it: nothing removed (delete $plugin by hand)"
    fi
    echo "nothing to uninstall: Tallyvane is not installed in $plugin"
    exit 0
  fi
  declare -A none=()
  remove_listed none
  rm -f "$manifest"
  rmdir "$plugin" 2>/dev/null || true
  [ "$removed" -eq 1 ] && files="1 file" || files="$removed files"
  echo "uninstalled Tallyvane from $plugin: $files removed"
  exit 0
fi

# A module given as it stands is checked before anything else: the test host's module is never
# installed, whatever OBS the machine has.
refuse_probe() {
  local symbols
  symbols=$(nm -D --defined-only "$1") || refuse "cannot read the symbols of $1"
  if grep -q tallyvane_probe <<<"$symbols"; then
    refuse "refusing $1: it carries the test probe (tallyvane_probe_* symbols), so it is the" \
      "test host's module, not the one OBS loads; install <build>/plugins/tallyvane/bin/64bit/tallyvane.so"
  fi
}
if [ -n "$module" ]; then
  [ -f "$module" ] || refuse "no module at $module"
  refuse_probe "$module"
fi

# The OBS Studio: its program, prefix and version.
if [ -n "$obs_prefix" ]; then
  obs_bin="$obs_prefix/bin/obs"
  [ -x "$obs_bin" ] || refuse "no OBS Studio at $obs_bin (--obs names the prefix OBS is installed" \
    "in, the folder holding bin/obs); nothing installed"
else
  obs_bin=$(command -v obs) || refuse "no OBS Studio found: no obs on PATH; install OBS Studio" \
    "$OLDEST_MAJOR.$OLDEST_MINOR or newer, or name its prefix with --obs PREFIX; nothing installed"
  obs_prefix=$(dirname "$(dirname "$(readlink -f "$obs_bin")")")
fi
obs_out=$(timeout 60 "$obs_bin" --version 2>/dev/null) ||
  refuse "$obs_bin --version failed (exit $?); nothing installed"
version_pattern='[0-9]+\.[0-9]+(\.[0-9]+)?'
obs_version=$(grep -oE "OBS Studio - $version_pattern" <<<"$obs_out" | head -1 | cut -d' ' -f4 || true)
[ -n "$obs_version" ] || obs_version=$(grep -oE "$version_pattern" <<<"$obs_out" | head -1 || true)
[ -n "$obs_version" ] || refuse "cannot tell the version of $obs_bin from its --version output" \
  "'$(head -1 <<<"$obs_out")'; nothing installed"
IFS=. read -r obs_major obs_minor obs_patch <<<"$obs_version"
obs_patch=${obs_patch:-0}
if ((10#$obs_major < OLDEST_MAJOR || (10#$obs_major == OLDEST_MAJOR && 10#$obs_minor < OLDEST_MINOR))); then
  refuse "OBS Studio $obs_version at $obs_bin is older than $OLDEST_MAJOR.$OLDEST_MINOR, the oldest" \
    "Tallyvane works with; nothing installed"
fi
tv_log "found OBS Studio $obs_version at $obs_bin (prefix $obs_prefix)"

# Prints the version of the libobs development files under prefix $1 (headers and both CMake
# packages, in lib/, lib64/ or a multiarch lib/<triplet>/), or fails when some are missing.
dev_files_version() {
  local dir
  [ -f "$1/include/obs/obs-module.h" ] && [ -f "$1/include/obs/obs-frontend-api.h" ] &&
    [ -f "$1/include/obs/obs-websocket-api.h" ] || return 1
  for dir in "$1"/lib/cmake "$1"/lib64/cmake "$1"/lib/*/cmake; do
    if [ -f "$dir/libobs/libobsConfigVersion.cmake" ] &&
      [ -f "$dir/obs-frontend-api/obs-frontend-apiConfig.cmake" ]; then
      sed -n 's/^set(PACKAGE_VERSION "\([0-9.]*\)")$/\1/p' "$dir/libobs/libobsConfigVersion.cmake"
      return 0
    fi
  done
  return 1
}

if [ -z "$module" ]; then
  cd "$TV_ROOT"
  if dev_version=$(dev_files_version "$obs_prefix") && [ "$dev_version" = "$obs_major.$obs_minor.$obs_patch" ]; then
    dev_prefix=$obs_prefix
    tv_log "building against the development files of libobs $dev_version in $obs_prefix"
  else
    source "$TV_ROOT/scripts/deps/obs-studio.sh"
    source "$TV_ROOT/scripts/deps/libobs.sh"
    what="its libobs development files (headers in $obs_prefix/include/obs, CMake packages libobs and obs-frontend-api)"
    [ -z "${dev_version:-}" ] || what="libobs development files of its own version ($dev_version found)"
    [ "$obs_major.$obs_minor.$obs_patch" = "$OBS_APP_VERSION" ] ||
      refuse "OBS Studio $obs_version at $obs_bin lacks $what, and libobs can be built here only" \
        "for OBS $OBS_APP_VERSION: install your distribution's libobs development package; nothing installed"
    tv_log "OBS Studio $obs_version lacks $what: building against libobs $OBS_APP_VERSION" \
      "built alone into the dependency cache"
    command -v apt-get >/dev/null && tv_install_packages "${LIBOBS_PACKAGES[@]}"
    tv_cache_build build_libobs "$TV_LIBOBS"
    dev_prefix=$TV_LIBOBS
  fi
  # The module's dock is Qt 6 Widgets, as OBS on Linux is.
  command -v apt-get >/dev/null &&
    tv_install_packages g++ cmake ninja-build pkg-config liblz4-dev nlohmann-json3-dev binutils \
      qt6-base-dev
  tree="$TV_ROOT/build/linux-install"
  mkdir -p "$tree"
  fresh=()
  # Another prefix than last time: CMake's remembered package locations must go.
  if [ -f "$tree/CMakeCache.txt" ] &&
    ! grep -qxF "TALLYVANE_OBS_PREFIX:PATH=$dev_prefix" "$tree/CMakeCache.txt"; then
    fresh=(--fresh)
  fi
  cmake --preset linux-install "${fresh[@]}" -DTALLYVANE_OBS_PREFIX="$dev_prefix" \
    -DCMAKE_PREFIX_PATH="$dev_prefix" >"$tree/configure.log" 2>&1 ||
    { tail -20 "$tree/configure.log" >&2; refuse "configuring $tree failed: see $tree/configure.log"; }
  sed -n 's/^-- \(Building against libobs .*\)/[tallyvane] \1/p' "$tree/configure.log" >&2
  cmake --build --preset linux-install
  module="$tree/plugins/tallyvane/bin/64bit/tallyvane.so"
  python3 scripts/check-stripped.py objdump "$module"
  refuse_probe "$module"
fi

# The files to install, relative to the plugin's folder: the library, and the data folder that
# a module built in OBS's layout (<name>/bin/64bit/<name>.so) keeps two levels above its library.
declare -A sources=()
sources["bin/64bit/tallyvane.so"]=$module
data="$(dirname "$module")/../../data"
if [[ "$(cd "$(dirname "$module")" && pwd)" == */bin/64bit ]] && [ -d "$data" ]; then
  while IFS= read -r -d '' f; do
    sources["data/${f#"$data"/}"]=$f
  done < <(find "$data" -type f -print0)
fi

mapfile -t files < <(printf '%s\n' "${!sources[@]}" | sort)
for rel in "${files[@]}"; do
  refuse_unsafe "$rel"
done

# Each file is copied into a new file of its own beside its place and renamed over it; then the
# files of an earlier install that this one no longer has go, and the manifest is replaced. The
# copies get the modes a plain copy would, the source's less the umask.
temporaries=()
trap 'rm -f -- "${temporaries[@]}"' EXIT
mask=$(umask)
# Prints a new file's mode for the mode $1 (octal).
new_mode() { printf '%o' $((8#$1 & ~8#$mask & 8#777)); }
mkdir -p "$plugin"
new_manifest=$(mktemp "$plugin/.install-manifest.txt.XXXXXX")
temporaries+=("$new_manifest")
chmod "$(new_mode 666)" "$new_manifest"
printf '# Installed by scripts/install-plugin.sh for OBS Studio %s (%s); --uninstall removes these.\n' \
  "$obs_version" "$obs_bin" >"$new_manifest"
for rel in "${files[@]}"; do
  mkdir -p "$(dirname "$plugin/$rel")"
  new=$(mktemp "$(dirname "$plugin/$rel")/.$(basename "$rel").XXXXXX")
  temporaries+=("$new")
  cp "${sources[$rel]}" "$new"
  chmod "$(new_mode "$(stat -c %a -- "${sources[$rel]}")")" "$new"
  mv -fT "$new" "$plugin/$rel"
  printf '%s  %s\n' "$(sha256sum <"$plugin/$rel" | cut -d' ' -f1)" "$rel" >>"$new_manifest"
done
if [ -f "$manifest" ]; then
  remove_listed sources
fi
mv -fT "$new_manifest" "$manifest"
echo "installed $plugin/bin/64bit/tallyvane.so"
