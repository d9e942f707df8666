#!/usr/bin/env bash
# Usage: check-exports.sh OBJDUMP FILE NAME...
# Fails unless the DLL FILE exports exactly the functions NAME..., by name.
set -euo pipefail
objdump=$1 file=$2
shift 2
actual=$("$objdump" -p "$file" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p' | sort)
expected=$(printf '%s\n' "$@" | sort)
if [ "$actual" != "$expected" ]; then
  echo "$file exports:"
  echo "$actual"
  echo "expected exactly:"
  echo "$expected"
  exit 1
fi
echo "$file exports exactly: $(echo $actual)"
