#!/usr/bin/env python3
"""Every function the module imports from the OBS libraries is one that the Windows build of
libobs 30.2.3 exports: the module links against that build's own import libraries, and this
reads both sides back from the binaries (the module's import table, each DLL's export table).

Usage: obs_imports_test.py OBJDUMP MODULE.dll OBS_BIN_FOLDER
"""
import pathlib
import re
import subprocess
import sys

OBS_DLLS = ("obs.dll", "obs-frontend-api.dll")


def dump(objdump, path):
    return subprocess.run([objdump, "-p", str(path)], check=True, capture_output=True,
                          text=True).stdout


def imports(text):
    """Names imported per DLL (lower-case DLL names)."""
    found, current = {}, None
    for line in text.splitlines():
        named = re.match(r"\s*DLL Name: (\S+)", line)
        if named:
            current = named.group(1).lower()
            found.setdefault(current, set())
            continue
        entry = re.match(r"\s+[0-9a-f]+\s+[0-9]+\s+(\S+)$", line)
        if current and entry:
            found[current].add(entry.group(1))
        elif current and not line.strip():
            current = None
    return found


def exports(text):
    """Names in the export table's name pointer table."""
    names, inside = set(), False
    for line in text.splitlines():
        if line.startswith("[Ordinal/Name Pointer] Table"):
            inside = True
            continue
        if inside:
            entry = re.match(r"\s+\[\s*\d+\] (\S+)$", line)
            if not entry:
                break
            names.add(entry.group(1))
    return names


def main():
    objdump, module, folder = sys.argv[1], sys.argv[2], pathlib.Path(sys.argv[3])
    imported = imports(dump(objdump, module))
    status = 0
    for dll in OBS_DLLS:
        wanted = imported.get(dll, set())
        offered = exports(dump(objdump, folder / dll))
        if not wanted:
            print(f"{module} imports nothing from {dll}")
            status = 1
        if len(offered) < 20:
            print(f"{dll}: no export table read ({len(offered)} names)")
            status = 1
        missing = sorted(wanted - offered)
        for name in missing:
            print(f"{module} imports {name} from {dll}, which does not export it")
        status |= 1 if missing else 0
        print(f"{dll}: {len(wanted)} functions imported, {len(missing)} missing among its "
              f"{len(offered)} exports")
    return status


if __name__ == "__main__":
    sys.exit(main())
