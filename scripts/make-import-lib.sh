#!/usr/bin/env bash
# Usage: make-import-lib.sh NM DLLTOOL LIB.so DLL_NAME OUT.dll.a
# Makes a mingw import library for DLL_NAME that offers exactly the C functions the native
# library exports: a plugin linked against it can only call functions of that API version.
# C++ symbols are left out: their names differ between the two ABIs, and the plugin calls only
# the C API.
set -euo pipefail
nm=$1 dlltool=$2 lib=$3 dll=$4 out=$5
def="${out%.dll.a}.def"
{
  echo "LIBRARY $dll"
  echo "EXPORTS"
  "$nm" -D --defined-only "$lib" | awk '$2 == "T" && $3 !~ /^_Z/ && $3 !~ /^_/ { print "  " $3 }' |
    sed 's/@.*//' | sort -u
} >"$def"
[ "$(wc -l <"$def")" -gt 20 ] || { echo "$lib: too few exports" >&2; exit 1; }
"$dlltool" -d "$def" -l "$out" -D "$dll"
