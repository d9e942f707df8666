#!/usr/bin/env bash
# Takes the control window's two screenshots for the README (docs/window-queue.png and
# docs/window-sources.png): the Windows tree's window test program shows the real window on a
# sample view under Wine, on its own Xvfb, and saves what the screen shows of it.
#
#   scripts/window-screenshots.sh [build folder of the windows tree]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/env.sh"
build="${1:-$root/build/windows}"
exe="$build/tests/ui_window_tests.exe"
[ -x "$exe" ] || { echo "build the windows tree first: $exe is missing" >&2; exit 2; }
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
TV_WINE_DISPLAY=1 "$root/scripts/wine-run.sh" "$exe" --screenshots "Z:${out//\//\\}"
# 24-bit bottom-up BMP to PNG, with Python's own zlib.
for shot in window-queue window-sources; do
  python3 - "$out/$shot.bmp" "$root/docs/$shot.png" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
offset, = struct.unpack_from("<I", data, 10)
width, height = struct.unpack_from("<ii", data, 18)
stride = (width * 3 + 3) & ~3
rows = []
for y in range(height - 1, -1, -1):
    row = data[offset + y * stride: offset + y * stride + width * 3]
    rows.append(b"\0" + bytes(row[i + 2 - 2 * (i % 3)] for i in range(width * 3)))
def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
open(sys.argv[2], "wb").write(png)
PY
  echo "wrote docs/$shot.png"
done
