#!/usr/bin/env python3
"""Reads the built installer package back with msitools and compares every table and summary
field with what the package must hold. The expected values are written out here, on their
own, not taken from installer/package/package.py: a slip there shows up here.

  package_test.py Tallyvane.msi tallyvane.dll actions.dll Tallyvane-Setup-x64.exe
"""

import hashlib
import re
import struct
import subprocess
import sys
import unittest

PACKAGE, MODULE, ACTIONS, SETUP = sys.argv[1:5]
GUID = re.compile(r"^\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\}$")


def msiinfo(*args):
    return subprocess.run(["msiinfo", *args], capture_output=True, check=True).stdout


def table(name):
    """The table's column names, types, keys and rows (cells as text), as msiinfo exports it."""
    lines = msiinfo("export", PACKAGE, name).decode("utf-8").split("\r\n")
    columns, types, keys = (line.split("\t") for line in lines[:3])
    rows = [tuple(line.split("\t")) for line in lines[3:] if line]
    return columns, types, keys, sorted(rows)


def property_value(name):
    for row in table("Property")[3]:
        if row[0] == name:
            return row[1]
    return None


class Package(unittest.TestCase):
    def test_summary(self):
        info = msiinfo("suminfo", PACKAGE).decode("utf-8")
        fields = dict(line.split(": ", 1) for line in info.splitlines() if ": " in line)
        self.assertEqual(fields["Title"], "Installation Database")
        self.assertEqual(fields["Subject"], "Tallyvane для OBS Studio")
        self.assertEqual(fields["Author"], "Orvellan")
        self.assertEqual(fields["Keywords"], "Installer")
        self.assertEqual(fields["Comments"], "This installer database contains the logic and "
                                             "data required to install Tallyvane.")
        self.assertEqual(fields["Template"], "x64;1049")
        self.assertRegex(fields["Revision number (UUID)"], GUID)
        self.assertEqual(fields["Version"], "500 (1f4)")  # page count: the schema
        self.assertEqual(fields["Source"], "2 (2)")  # word count
        self.assertEqual(fields["Security"], "2 (2)")

    def test_code_page_1251_holds_the_russian_texts(self):
        self.assertEqual(msiinfo("export", PACKAGE, "_ForceCodepage").rstrip(b"\0").split(),
                         [b"1251", b"_ForceCodepage"])
        raw = open(PACKAGE, "rb").read()
        self.assertIn("Уже установлена более новая версия Tallyvane.".encode("cp1251"), raw)

    def test_properties(self):
        rows = dict(table("Property")[3])
        product, upgrade = rows.pop("ProductCode"), rows.pop("UpgradeCode")
        self.assertRegex(product, GUID)
        self.assertRegex(upgrade, GUID)
        self.assertNotEqual(product, upgrade)
        self.assertTrue(rows.pop("ARPURLINFOABOUT").startswith("https://"))
        self.assertEqual(rows, {
            "ProductName": "Tallyvane", "ProductVersion": "0.4.0", "Manufacturer": "Orvellan",
            "ProductLanguage": "1049", "ALLUSERS": "1", "ARPNOMODIFY": "1", "ARPNOREPAIR": "1",
            "ARPPRODUCTICON": "TallyvaneIcon", "MSIRESTARTMANAGERCONTROL": "Disable",
            "SecureCustomProperties": "OLDERFOUND;NEWERFOUND"})

    def test_upgrade_and_launch_conditions(self):
        upgrade = property_value("UpgradeCode")
        self.assertEqual(table("Upgrade")[3], sorted([
            (upgrade, "0.4.0", "", "", "2", "", "NEWERFOUND"),
            (upgrade, "0.0.0", "0.4.0", "", "256", "", "OLDERFOUND")]))
        self.assertEqual(table("LaunchCondition")[3], sorted([
            ("VersionNT64", "Нужна 64-разрядная Windows."),
            ("Installed OR NOT NEWERFOUND", "Уже установлена более новая версия Tallyvane.")]))

    def test_folders_components_and_feature(self):
        self.assertEqual(table("Directory")[3], sorted([
            ("TARGETDIR", "", "SourceDir"), ("CommonAppDataFolder", "TARGETDIR", "."),
            ("ObsFolder", "CommonAppDataFolder", "obs-studio"),
            ("PluginsFolder", "ObsFolder", "plugins"), ("PluginFolder", "PluginsFolder", "tallyvane"),
            ("BinFolder", "PluginFolder", "bin"), ("LegacyFolder", "BinFolder", "64bit")]))
        components = {row[0]: row for row in table("Component")[3]}
        self.assertEqual(set(components), {"PluginFiles", "LegacyDirectory"})
        for name, directory, key in (("PluginFiles", "PluginFolder", "PluginBinary"),
                                     ("LegacyDirectory", "LegacyFolder", "")):
            row = components[name]
            self.assertRegex(row[1], GUID)
            self.assertEqual(row[2:], (directory, "256", "", key))
        self.assertNotEqual(components["PluginFiles"][1], components["LegacyDirectory"][1])
        self.assertEqual(table("CreateFolder")[3], sorted([
            ("PluginFolder", "PluginFiles"), ("BinFolder", "LegacyDirectory"),
            ("LegacyFolder", "LegacyDirectory")]))
        self.assertEqual(table("Feature")[3], [("Application", "", "Tallyvane", "", "2", "1", "", "0")])
        self.assertEqual(table("FeatureComponents")[3],
                         sorted([("Application", "PluginFiles"), ("Application", "LegacyDirectory")]))

    def test_the_plugin_folders_and_the_module_are_locked(self):
        # Owned by Administrators, nothing inherited, SYSTEM and Administrators full control,
        # Users read and execute (0x1200a9), passed on to what the folders hold.
        folder = "O:BAG:SYD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)"
        module = "O:BAG:SYD:PAI(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1200a9;;;BU)"
        columns, types, keys, rows = table("MsiLockPermissionsEx")
        self.assertEqual(columns, ["MsiLockPermissionsEx", "LockObject", "Table", "SDDLText",
                                   "Condition"])
        self.assertEqual(types, ["s72", "s72", "s32", "s0", "S255"])
        self.assertEqual(keys, ["MsiLockPermissionsEx", "MsiLockPermissionsEx"])
        self.assertEqual(rows, sorted([
            ("LockPluginFolder", "PluginFolder", "CreateFolder", folder, ""),
            ("LockBinFolder", "BinFolder", "CreateFolder", folder, ""),
            ("LockLegacyFolder", "LegacyFolder", "CreateFolder", folder, ""),
            ("LockPluginBinary", "PluginBinary", "File", module, "")]))
        # A folder lock takes effect only through a CreateFolder row of that folder.
        created = {row[0] for row in table("CreateFolder")[3]}
        for row in rows:
            if row[2] == "CreateFolder":
                self.assertIn(row[1], created)

    def test_files_hash_cabinet_and_registry(self):
        data = open(MODULE, "rb").read()
        self.assertEqual(table("File")[3], [("PluginBinary", "PluginFiles", "tallyvane.dll",
                                             str(len(data)), "", "", "512", "1")])
        self.assertEqual(table("DuplicateFile")[3], [("LegacyBinary", "PluginFiles", "PluginBinary",
                                                      "tallyvane.dll", "LegacyFolder")])
        parts = tuple(str(p) for p in struct.unpack("<4i", hashlib.md5(data).digest()))
        self.assertEqual(table("MsiFileHash")[3], [("PluginBinary", "0") + parts])
        self.assertEqual(table("Media")[3], [("1", "1", "", "#tallyvane.cab", "", "")])
        self.assertEqual(table("Registry")[3], [("PayloadSHA256", "2", "SOFTWARE\\Orvellan\\Tallyvane",
                                                 "PayloadSHA256", hashlib.sha256(data).hexdigest(),
                                                 "PluginFiles")])
        streams = msiinfo("streams", PACKAGE).decode().split()
        self.assertEqual(sorted(streams), sorted(["tallyvane.cab", "Binary.Actions",
                                                  "Icon.TallyvaneIcon", "\x05SummaryInformation"]))
        cab = msiinfo("extract", PACKAGE, "tallyvane.cab")
        listing = subprocess.run(["gcab", "-l", "-v", "/dev/stdin"], input=cab,
                                 capture_output=True, check=True).stdout.decode()
        self.assertEqual([line.split()[0] for line in listing.splitlines() if line.strip()],
                         ["PluginBinary"])
        self.assertEqual(msiinfo("extract", PACKAGE, "Binary.Actions"), open(ACTIONS, "rb").read())

    def test_custom_actions_and_sequences(self):
        self.assertEqual(table("CustomAction")[3], sorted([
            ("TVCheckInstall", "1", "Actions", "CheckInstall"),
            ("TVCheckInstallAgain", "3073", "Actions", "CheckInstall"),
            ("TVCheckProfiles", "3073", "Actions", "CheckProfiles"),
            ("TVCheckStopped", "3073", "Actions", "CheckStopped"),
            ("TVRestoreScenes", "1025", "Actions", "RestoreScenes"),
            ("TVSetCurrentSID", "51", "TVCheckProfiles", "[UserSID]"),
            ("TVSetRestoreSID", "51", "TVRestoreScenes", "[UserSID]"),
            ("TVMakePluginFolders", "3073", "Actions", "MakePluginFolders"),
            ("TVUndoPluginFolders", "3329", "Actions", "UndoPluginFolders"),
            ("TVCheckPluginLocks", "3073", "Actions", "CheckPluginLocks"),
            ("TVSetMakeFoldersData", "51", "TVMakePluginFolders", "[PluginFolder]"),
            ("TVSetUndoFoldersData", "51", "TVUndoPluginFolders", "[PluginFolder]"),
            ("TVSetCheckLocksData", "51", "TVCheckPluginLocks", "[PluginFolder]")]))
        uninstall = 'REMOVE~="ALL" AND NOT UPGRADINGPRODUCTCODE'
        install = 'NOT REMOVE~="ALL"'
        execute = [("FindRelatedProducts", "", 25), ("LaunchConditions", "", 100),
                   ("ValidateProductID", "", 700), ("CostInitialize", "", 800), ("FileCost", "", 900),
                   ("CostFinalize", "", 1000), ("MigrateFeatureStates", "", 1200),
                   ("InstallValidate", "", 1400), ("TVCheckInstall", "", 1470),
                   ("TVSetCurrentSID", uninstall, 1475), ("TVSetRestoreSID", uninstall, 1476),
                   ("TVSetMakeFoldersData", install, 1477), ("TVSetUndoFoldersData", install, 1478),
                   ("TVSetCheckLocksData", install, 1479),
                   ("InstallInitialize", "", 1500), ("RemoveExistingProducts", "OLDERFOUND", 1510),
                   ("TVCheckInstallAgain", "", 1520), ("TVCheckProfiles", uninstall, 1525),
                   ("TVRestoreScenes", uninstall, 1530), ("TVUndoPluginFolders", install, 1535),
                   ("TVMakePluginFolders", install, 1540), ("ProcessComponents", "", 1600),
                   ("UnpublishFeatures", "", 1800), ("RemoveRegistryValues", "", 2600),
                   ("RemoveDuplicateFiles", "", 3400), ("RemoveFiles", "", 3500),
                   ("RemoveFolders", "", 3600), ("CreateFolders", "", 3700), ("InstallFiles", "", 4000),
                   ("DuplicateFiles", "", 4210), ("TVCheckPluginLocks", install, 4220),
                   ("WriteRegistryValues", "", 5000),
                   ("RegisterUser", "", 6000), ("RegisterProduct", "", 6100),
                   ("PublishFeatures", "", 6300), ("PublishProduct", "", 6400),
                   ("TVCheckStopped", "", 6500), ("InstallFinalize", "", 6600)]
        sequences = {
            "InstallExecuteSequence": execute,
            "InstallUISequence": [("FindRelatedProducts", "", 25), ("LaunchConditions", "", 100),
                                  ("ValidateProductID", "", 700), ("CostInitialize", "", 800),
                                  ("FileCost", "", 900), ("CostFinalize", "", 1000),
                                  ("MigrateFeatureStates", "", 1200), ("ExecuteAction", "", 1300)],
            "AdminUISequence": [("CostInitialize", "", 800), ("FileCost", "", 900),
                                ("CostFinalize", "", 1000), ("ExecuteAction", "", 1300)],
            "AdminExecuteSequence": [("CostInitialize", "", 800), ("FileCost", "", 900),
                                     ("CostFinalize", "", 1000), ("InstallValidate", "", 1400),
                                     ("InstallInitialize", "", 1500),
                                     ("InstallAdminPackage", "", 3900), ("InstallFiles", "", 4000),
                                     ("InstallFinalize", "", 6600)],
            "AdvtExecuteSequence": [("CostInitialize", "", 800), ("CostFinalize", "", 1000),
                                    ("InstallValidate", "", 1400), ("InstallInitialize", "", 1500),
                                    ("PublishFeatures", "", 6300), ("PublishProduct", "", 6400),
                                    ("InstallFinalize", "", 6600)],
        }
        for name, rows in sequences.items():
            with self.subTest(name):
                self.assertEqual(table(name)[3], sorted((a, c, str(n)) for a, c, n in rows))

    def test_the_plugin_folders_are_made_locked_before_anything_is_put_in_them(self):
        # Read from the package itself: each locking action is deferred and runs as LocalSystem
        # (msidbCustomActionTypeDll 1 + InScript 1024 + NoImpersonate 2048; the undo is also a
        # Rollback 256), gets the plugin folder through its own CustomActionData (a type-51
        # action of the same name before InstallInitialize, on the same condition), and sits
        # where it must among Windows Installer's own actions.
        actions = {row[0]: row for row in table("CustomAction")[3]}
        steps = {row[0]: (row[1], int(row[2])) for row in table("InstallExecuteSequence")[3]}
        for action, kind in (("TVMakePluginFolders", 1 + 1024 + 2048),
                             ("TVCheckPluginLocks", 1 + 1024 + 2048),
                             ("TVUndoPluginFolders", 1 + 1024 + 2048 + 256)):
            with self.subTest(action):
                self.assertEqual(int(actions[action][1]), kind)
                setters = [row for row in actions.values()
                           if row[1] == "51" and row[2] == action]
                self.assertEqual(len(setters), 1)
                self.assertEqual(setters[0][3], "[PluginFolder]")
                self.assertLess(steps[setters[0][0]][1], steps["InstallInitialize"][1])
                self.assertEqual(steps[setters[0][0]][0], steps[action][0])
                # None runs in an uninstall; all run in an install, a reinstall, an upgrade.
                self.assertEqual(steps[action][0], 'NOT REMOVE~="ALL"')
        make = steps["TVMakePluginFolders"][1]
        # After the older product's removal (which deletes its folders) and the deferred check,
        # before any folder or file of Windows Installer's.
        self.assertLess(steps["RemoveExistingProducts"][1], make)
        self.assertLess(steps["TVCheckInstallAgain"][1], make)
        for standard in ("ProcessComponents", "RemoveFolders", "CreateFolders", "InstallFiles",
                         "DuplicateFiles"):
            self.assertLess(make, steps[standard][1], standard)
        # Its rollback comes right before it, so that it is scheduled when the making fails.
        undo = steps["TVUndoPluginFolders"][1]
        self.assertLess(undo, make)
        self.assertEqual([a for a, (_, n) in steps.items() if undo < n < make], [])
        # The lock check follows the last file and precedes the commit.
        check = steps["TVCheckPluginLocks"][1]
        self.assertLess(steps["InstallFiles"][1], check)
        self.assertLess(steps["DuplicateFiles"][1], check)
        self.assertLess(check, steps["InstallFinalize"][1])

    def test_no_other_tables(self):
        names = set(msiinfo("tables", PACKAGE).decode().split())
        self.assertEqual(names, {
            "_SummaryInformation", "_ForceCodepage", "Property", "Upgrade", "LaunchCondition",
            "Directory", "Component", "CreateFolder", "MsiLockPermissionsEx", "Feature", "FeatureComponents", "File",
            "DuplicateFile", "MsiFileHash", "Media", "Registry", "Binary", "Icon", "CustomAction",
            "InstallExecuteSequence", "InstallUISequence", "AdminUISequence", "AdminExecuteSequence",
            "AdvtExecuteSequence"})

    def test_the_installer_program_carries_this_package_and_its_product_code(self):
        program = open(SETUP, "rb").read()
        self.assertIn(open(PACKAGE, "rb").read(), program)
        self.assertIn(property_value("ProductCode").encode("utf-16-le"), program)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
