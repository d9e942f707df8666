#!/usr/bin/env python3
"""Every deliverable of the Windows tree shows the one version the build was given: the
module's load log line, the control window's title and class, the package's ProductVersion and
upgrade rows, and the installer program's version block and manifest. The version comes from
the build (project(VERSION)), so a version written anywhere by hand fails here.

  version_test.py VERSION tallyvane.dll Tallyvane.msi Tallyvane-Setup-x64.exe

The texts are read from the built files themselves: the module's string data (the module passes
those texts to OBS and Windows by address, so they stand there whole), the package's tables
through msiinfo, the program's resources from its PE resource tree.
"""

import re
import struct
import subprocess
import sys
import unittest

VERSION, MODULE, PACKAGE, SETUP = sys.argv[1:5]
RT_VERSION, RT_MANIFEST = 16, 24


def read(path):
    with open(path, "rb") as f:
        return f.read()


def utf16(data):
    """The file as UTF-16LE text: char16_t strings start at even offsets."""
    return data[:len(data) & ~1].decode("utf-16-le", errors="replace")


def found(pattern, text):
    return sorted(set(re.findall(pattern, text)))


class PeResources:
    """The resource tree of a 64-bit PE file, enough to find a resource by type and id."""

    def __init__(self, data):
        self.data = data
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("not a PE file")
        count, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
        optional = pe + 24
        if struct.unpack_from("<H", data, optional)[0] != 0x20B:
            raise ValueError("not a PE32+ file")
        self.root = struct.unpack_from("<I", data, optional + 112 + 2 * 8)[0]  # directory 2
        self.sections = [struct.unpack_from("<8xIIII", data, optional + optional_size + 40 * i)
                         for i in range(count)]

    def offset(self, rva):
        for virtual_size, address, raw_size, raw in self.sections:
            if address <= rva < address + max(virtual_size, raw_size):
                return raw + rva - address
        raise ValueError(f"RVA {rva:#x} outside every section")

    def entries(self, directory):
        named, ids = struct.unpack_from("<12xHH", self.data, self.offset(self.root + directory))
        start = self.offset(self.root + directory) + 16
        for i in range(named + ids):
            name, target = struct.unpack_from("<II", self.data, start + 8 * i)
            yield name, target

    def find(self, kind, ident):
        """The bytes of the resource of this type and id, in whichever language it has."""
        for name, target in self.entries(0):
            if name != kind:
                continue
            for name2, target2 in self.entries(target & 0x7FFFFFFF):
                if name2 != ident:
                    continue
                for _, leaf in self.entries(target2 & 0x7FFFFFFF):
                    rva, size = struct.unpack_from("<II", self.data,
                                                   self.offset(self.root + leaf))
                    return self.data[self.offset(rva):self.offset(rva) + size]
        raise KeyError(f"no resource of type {kind} and id {ident}")


def version_nodes(block, at=0):
    """One node of a VERSIONINFO block: (key, value bytes, children), each child the same."""
    length, value_length, kind = struct.unpack_from("<HHH", block, at)
    end = at + length
    key_end = at + 6
    while block[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = block[at + 6:key_end].decode("utf-16-le")
    value_at = (key_end + 2 + 3) & ~3
    value_size = value_length * 2 if kind == 1 else value_length  # text values count WCHARs
    value = block[value_at:value_at + value_size]
    child = (value_at + value_size + 3) & ~3
    children = []
    while child < end:
        node = version_nodes(block, child)
        children.append(node)
        child = (child + struct.unpack_from("<H", block, child)[0] + 3) & ~3
    return key, value, children


def version_strings(block):
    key, fixed, children = version_nodes(block)
    strings = {}
    for name, _, tables in children:
        if name == "StringFileInfo":
            for _, _, entries in tables:
                for entry, value, _ in entries:
                    strings[entry] = value.decode("utf-16-le").rstrip("\0")
    return key, fixed, strings


def msi_rows(name):
    text = subprocess.run(["msiinfo", "export", PACKAGE, name], capture_output=True,
                          check=True).stdout.decode("utf-8")
    return [line.split("\t") for line in text.split("\r\n")[3:] if line]


class Version(unittest.TestCase):
    def test_the_build_gives_a_three_part_version(self):
        self.assertRegex(VERSION, r"^\d+\.\d+\.\d+$")

    def test_module_log_line_window_title_and_class(self):
        data = read(MODULE)
        self.assertEqual(found(rb"\[Tallyvane\] (\d+\.\d+\.\d+)\0", data), [VERSION.encode()])
        text = utf16(data)
        self.assertEqual(found(r"Tallyvane (\d+\.\d+\.\d+)\0", text), [VERSION])
        self.assertEqual(found(r"TallyvaneControl(\d+)\0", text), [VERSION.replace(".", "")])

    def test_package_version_and_upgrade_rows(self):
        properties = dict((row[0], row[1]) for row in msi_rows("Property"))
        self.assertEqual(properties["ProductVersion"], VERSION)
        self.assertEqual(sorted((row[1], row[2], row[6]) for row in msi_rows("Upgrade")),
                         sorted([(VERSION, "", "NEWERFOUND"), ("0.0.0", VERSION, "OLDERFOUND")]))

    def test_program_version_block(self):
        block = PeResources(read(SETUP)).find(RT_VERSION, 1)
        key, fixed, strings = version_strings(block)
        self.assertEqual(key, "VS_VERSION_INFO")
        signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", fixed)
        self.assertEqual(signature, 0xFEEF04BD)
        parts = [int(p) for p in VERSION.split(".")] + [0]
        for ms, ls in ((file_ms, file_ls), (product_ms, product_ls)):
            self.assertEqual([ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF], parts)
        self.assertEqual(strings["FileVersion"], VERSION)
        self.assertEqual(strings["ProductVersion"], VERSION)
        self.assertEqual(strings["ProductName"], "Tallyvane")

    def test_program_manifest(self):
        manifest = PeResources(read(SETUP)).find(RT_MANIFEST, 1).decode("utf-8")
        self.assertEqual(found(r'name="Orvellan\.Tallyvane\.Setup" version="([^"]*)"', manifest),
                         [VERSION + ".0"])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
