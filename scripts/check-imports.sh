#!/usr/bin/env bash
# Usage: check-imports.sh OBJDUMP [--also DLL,...] FILE...
# Fails when a Windows executable or DLL imports a DLL that is not part of Windows itself:
# every deliverable and test program of the Windows tree must run on a bare system. --also
# names the only other DLLs the files may import (the plugin: the OBS libraries it runs in).
set -euo pipefail
objdump=$1
shift
also=""
if [ "${1:-}" = "--also" ]; then
  also=",${2,,},"
  shift 2
fi
system_dlls='^(kernel32|user32|gdi32|shell32|ole32|oleaut32|advapi32|comctl32|comdlg32|msi|bcrypt|crypt32|shlwapi|uxtheme|version|ws2_32|msvcrt|ucrtbase|ntdll|rpcrt4|userenv|api-ms-win-[a-z0-9-]+)\.dll$'
status=0
for file in "$@"; do
  dlls=$("$objdump" -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p')
  [ -n "$dlls" ] || { echo "$file: no import table found"; status=1; continue; }
  while read -r dll; do
    if ! [[ "${dll,,}" =~ $system_dlls ]] && [[ "$also" != *",${dll,,},"* ]]; then
      echo "$file imports $dll, which is not a system DLL"
      status=1
    fi
  done <<<"$dlls"
  echo "$file: $(echo $dlls)"
done
exit $status
