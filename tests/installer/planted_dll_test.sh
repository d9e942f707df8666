#!/usr/bin/env bash
# Usage: planted_dll_test.sh SETUP.exe PLAIN_PROGRAM.exe PLANTED_MSI.dll
# A DLL named msi.dll lies in a Downloads folder beside the installer program, which is started
# from there: the program must not load it. Wine prefers its own msi.dll unless told to take a
# DLL found on disk first ("msi=n,b"), which is how Windows treats a DLL that is not a KnownDLL;
# both programs run with that order. A program importing msi.dll plainly, in the same place,
# does load the planted one: that shows the marker works and the test can fail.
set -euo pipefail
setup=$1 plain=$2 planted=$3
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/env.sh"
export TV_WINE_EXTRA_OVERRIDES="msi=n,b"
wine_run="$TV_ROOT/scripts/wine-run.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

# run NAME FOLDER PROGRAM [ARGUMENTS...]: runs PROGRAM copied into FOLDER beside the planted
# msi.dll, from that folder; prints its exit code and whether the planted DLL was loaded.
run() {
  local name=$1 folder=$work/$2 program=$3
  shift 3
  mkdir -p "$folder"
  cp "$planted" "$folder/msi.dll"
  cp "$program" "$folder/$name"
  local marker="$work/$name.loaded"
  local code=0
  (cd "$folder" && TV_PLANTED_MARKER="Z:$marker" "$wine_run" "./$name" "$@" >&2) || code=$?
  local loaded=no
  [ -e "$marker" ] && loaded=yes
  echo "$code $loaded"
}

result=$(run plain_msi_program.exe plain "$plain")
echo "a program importing msi.dll plainly: exit ${result% *}, planted msi.dll loaded: ${result#* }"
if [ "$result" != "0 yes" ]; then
  echo "FAIL: expected exit 0 with the planted msi.dll loaded; the marker cannot show a load"
  status=1
fi

# The program loads Windows Installer before it reads its arguments and answers an unknown one
# with the usage (160, no box with /quiet) only when msi.dll with all its functions was found.
result=$(run Tallyvane-Setup-x64.exe Downloads "$setup" /quiet /help)
echo "Tallyvane-Setup-x64.exe /quiet /help: exit ${result% *}, planted msi.dll loaded: ${result#* }"
if [ "$result" != "160 no" ]; then
  echo "FAIL: expected exit 160 (Windows Installer found in the system folder) and no planted load"
  status=1
fi
exit $status
