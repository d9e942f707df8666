#!/usr/bin/env python3
"""Writes the product icon (.ico, seven sizes) for the installer program and the package's
Icon table. It is the control window's generated icon, drawn by the same rules on the same
32 x 32 grid and scaled to each size by nearest neighbour.

  make_icon.py out.ico
"""

import struct
import sys

SIZES = (16, 20, 24, 32, 40, 48, 64)
ORANGE = 0xFFFFB45E
DARK = 0xFF182220


def grid_pixel(x, y):
    """The 32 x 32 icon's pixel (0xAARRGGBB), y = 0 at the top."""
    if (x <= 1 or x >= 30) and (y <= 1 or y >= 30):
        return 0x00000000  # the rounded-off corners
    if 5 <= x <= 14 and (9 <= y <= 11 or 15 <= y <= 17 or 21 <= y <= 23):
        return ORANGE  # three bars
    if 18 <= x <= 26 and abs(y - 16) <= 26 - x:
        return ORANGE  # a triangle pointing right
    return DARK


def image(size):
    """One icon image: BITMAPINFOHEADER, 32-bit BGRA rows bottom-up, an all-clear AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = []
    for y in range(size - 1, -1, -1):
        row = bytearray()
        for x in range(size):
            row += struct.pack("<I", grid_pixel(x * 32 // size, y * 32 // size))
        rows.append(bytes(row))
    mask_stride = ((size + 31) // 32) * 4
    return header + b"".join(rows) + bytes(mask_stride * size)


def main():
    images = [image(size) for size in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(images)
    with open(sys.argv[1], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
