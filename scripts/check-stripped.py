#!/usr/bin/env python3
"""Usage: check-stripped.py OBJDUMP [--at-most BYTES] FILE [[--at-most BYTES] FILE]...

Fails unless every FILE is a deliverable as it ships (see cmake/TallyvaneDeliverables.cmake):
no debug section in it, a .gnu_debuglink section naming FILE.debug beside it with that file's
CRC-32, FILE.debug holding the debug sections (.debug_info and .debug_line), and, with
--at-most before it, FILE no larger than BYTES. Works for ELF and PE files alike, given the
objdump of their tool chain. Prints each file's size.
"""

import os
import re
import subprocess
import sys
import zlib


def sections(objdump, path):
    out = subprocess.run([objdump, "-h", path], capture_output=True, text=True, check=True).stdout
    return [m.group(1) for m in re.finditer(r"^\s*\d+\s+(\S+)\s", out, re.MULTILINE)]


def section_bytes(objdump, path, name):
    out = subprocess.run([objdump, "-s", "-j", name, path], capture_output=True, text=True,
                         check=True).stdout
    data = bytearray()
    for line in out.splitlines():
        # " 0000 74616c6c 7976616e 652e646c 6c2e6465  tallyvane.dll.de"
        m = re.match(r"^ [0-9a-f]+ ((?:[0-9a-f]{2,8} ?)+)", line)
        if m:
            data += bytes.fromhex(m.group(1)[:35].replace(" ", ""))
    return bytes(data)


def debuglink(data):
    """The file name and CRC-32 of a .gnu_debuglink section: the name, NUL-terminated and
    padded to four bytes, then the CRC in the file's byte order (little-endian here)."""
    end = data.index(b"\0")
    crc_at = (end + 4) & ~3
    return data[:end].decode(), int.from_bytes(data[crc_at:crc_at + 4], "little")


def check(objdump, path, at_most):
    problems = []
    size = os.path.getsize(path)
    print(f"{path}: {size} bytes" + (f" (at most {at_most})" if at_most is not None else ""))
    if at_most is not None and size > at_most:
        problems.append(f"{size} bytes, more than {at_most}")
    names = sections(objdump, path)
    debug = [n for n in names if n.startswith((".debug", ".zdebug"))]
    if debug:
        problems.append("still carries " + " ".join(debug))
    if ".gnu_debuglink" not in names:
        return problems + ["has no .gnu_debuglink section"]
    name, crc = debuglink(section_bytes(objdump, path, ".gnu_debuglink"))
    expected = os.path.basename(path) + ".debug"
    if name != expected:
        problems.append(f".gnu_debuglink names {name!r}, not {expected!r}")
    beside = os.path.join(os.path.dirname(path), name)
    if not os.path.isfile(beside):
        return problems + [f"{beside} does not exist"]
    if zlib.crc32(open(beside, "rb").read()) != crc:
        problems.append(f".gnu_debuglink's CRC-32 {crc:08x} is not that of {beside}")
    missing = {".debug_info", ".debug_line"} - set(sections(objdump, beside))
    if missing:
        problems.append(f"{beside} lacks " + " ".join(sorted(missing)))
    return problems


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    objdump, args = argv[0], argv[1:]
    status = 0
    at_most = None
    while args:
        if args[0] == "--at-most":
            if len(args) < 3:
                sys.exit(__doc__)
            at_most, args = int(args[1]), args[2:]
            continue
        path, args = args[0], args[1:]
        for problem in check(objdump, path, at_most):
            print(f"{path}: {problem}")
            status = 1
        at_most = None
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
