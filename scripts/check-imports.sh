#!/usr/bin/env bash
# Usage: check-imports.sh OBJDUMP [--also DLL,... | --known-only] FILE...
# Fails when a Windows executable or DLL imports a DLL that is not part of Windows itself:
# every deliverable and test program of the Windows tree must run on a bare system. --also
# names the only other DLLs the files may import (the plugin: the OBS libraries it runs in).
# --known-only allows only the KnownDLLs of Windows 10 (the values of HKLM\SYSTEM\
# CurrentControlSet\Control\Session Manager\KnownDLLs, which Windows always maps from the system
# folder) and ntdll, which every process has before its imports: a program that lies among
# downloaded files (the installer program) must not import a DLL that Windows would look for
# beside it.
set -euo pipefail
objdump=$1
shift
also=""
known_only=""
kind="a system DLL"
if [ "${1:-}" = "--also" ]; then
  also=",${2,,},"
  shift 2
elif [ "${1:-}" = "--known-only" ]; then
  known_only=1
  shift
fi
system_dlls='^(kernel32|user32|gdi32|shell32|ole32|oleaut32|advapi32|comctl32|comdlg32|msi|bcrypt|crypt32|shlwapi|uxtheme|version|ws2_32|msvcrt|ucrtbase|ntdll|rpcrt4|userenv|d3d11|dxgi|api-ms-win-[a-z0-9-]+)\.dll$'
if [ -n "$known_only" ]; then
  kind="a KnownDLL"
  system_dlls='^(advapi32|clbcatq|combase|comdlg32|coml2|difxapi|gdi32|gdiplus|imagehlp|imm32|kernel32|msctf|msvcrt|normaliz|nsi|ole32|oleaut32|psapi|rpcrt4|sechost|setupapi|shcore|shell32|shlwapi|user32|wldap32|ws2_32|ntdll)\.dll$'
fi
status=0
for file in "$@"; do
  dlls=$("$objdump" -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p')
  [ -n "$dlls" ] || { echo "$file: no import table found"; status=1; continue; }
  while read -r dll; do
    if ! [[ "${dll,,}" =~ $system_dlls ]] && [[ "$also" != *",${dll,,},"* ]]; then
      echo "$file imports $dll, which is not $kind"
      status=1
    fi
  done <<<"$dlls"
  echo "$file: $(echo $dlls)"
done
exit $status
