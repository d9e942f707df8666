#!/usr/bin/env bash
# Usage: check-module-symbols.sh NM FILE NAME...
# Fails if the shared library FILE defines a dynamic symbol of the test probe (tallyvane_probe*),
# or unless the functions it exports are exactly NAME... (the ELF twin of check-exports.sh).
set -euo pipefail
nm=$1 file=$2
shift 2
symbols=$("$nm" -D --defined-only "$file")
probe=$(awk '$NF ~ /tallyvane_probe/ { print $NF }' <<<"$symbols")
if [ -n "$probe" ]; then
  echo "$file carries the test probe:"
  echo "$probe"
  exit 1
fi
# Functions: T (text), W (weak, not tagged as an object), i (indirect).
actual=$(awk 'NF == 3 && ($2 == "T" || $2 == "W" || $2 == "i") { print $3 }' <<<"$symbols" | sort)
expected=$(printf '%s\n' "$@" | sort)
if [ "$actual" != "$expected" ]; then
  echo "$file exports the functions:"
  echo "$actual"
  echo "expected exactly:"
  echo "$expected"
  exit 1
fi
echo "$file has no probe and exports exactly: $(echo $actual)"
