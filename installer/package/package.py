"""The Windows Installer package of Tallyvane, as data: every table, row and summary field.

This is the one place the package is described. build_package.py turns it into .idt tables,
a cabinet and the .msi; the installer program's product code is generated from PRODUCT_CODE
here. Values that only the build knows (the module's size, its Windows Installer file hash and
SHA-256) are filled in by build_package.py where the rows say so.
"""

PRODUCT_NAME = "Tallyvane"
MANUFACTURER = "Orvellan"
PRODUCT_CODE = "{0793ED89-B8CC-47B3-9829-6DE25A114027}"
UPGRADE_CODE = "{5744DA7A-A8D6-44C9-89D9-09A82457949C}"
PLUGIN_FILES_COMPONENT = "{51F1D7C6-A7AF-4EAF-A9F2-4FA1280A5E18}"
LEGACY_DIRECTORY_COMPONENT = "{AFB104C7-40E9-4BDF-9864-0093987D6789}"
ABOUT_URL = "https://tallyvane.example/"
CODEPAGE = 1251

# The plugin's own folders and the module, locked when they are created or installed: owned by
# Administrators, nothing inherited from above (a folder a user made, or rights ProgramData hands
# to Users, stay out), SYSTEM and Administrators with full control, Users with read and execute
# (0x1200a9: FILE_GENERIC_READ | FILE_GENERIC_EXECUTE, which lists, reads and loads the module
# and nothing more). The folders pass their entries on to the files and folders below them
# (OICI); each module copy carries its own. actions.dll holds the same two texts
# (installer/actions/folder_security.h): its deferred actions make the folders with them before
# Windows Installer creates folders or installs files, and lock both module copies after.
LOCKED_FOLDER_SDDL = "O:BAG:SYD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)"
LOCKED_FILE_SDDL = "O:BAG:SYD:PAI(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1200a9;;;BU)"

SUMMARY = {
    "codepage": CODEPAGE,
    "title": "Installation Database",
    "subject": "Tallyvane для OBS Studio",
    "author": MANUFACTURER,
    "keywords": "Installer",
    "comments": "This installer database contains the logic and data required to install "
                "Tallyvane.",
    "template": "x64;1049",
    "page_count": 500,
    "word_count": 2,  # compressed files, long file names
    "security": 2,  # read-only recommended
}

# Columns: (name, idt type). Keys: the primary key columns. Rows: tuples in column order;
# None is an empty (null) cell.
TABLES = {}


def table(name, columns, keys, rows):
    TABLES[name] = {"columns": columns, "keys": keys, "rows": rows}


def tables(version, product_code, module, unlocked=False):
    """Every table for a package of `version` with `product_code`, whose module file is
    described by `module` (size, file hash parts, sha256). `unlocked` makes the package as the
    builds before the locks were: no MsiLockPermissionsEx table and none of the actions that
    make, check or undo the locked folders (the tests' earlier build)."""
    TABLES.clear()
    table("Property", [("Property", "s72"), ("Value", "l0")], ["Property"], [
        ("ProductName", PRODUCT_NAME),
        ("ProductVersion", version),
        ("Manufacturer", MANUFACTURER),
        ("ProductLanguage", "1049"),
        ("ProductCode", product_code),
        ("UpgradeCode", UPGRADE_CODE),
        ("ALLUSERS", "1"),
        ("ARPNOMODIFY", "1"),
        ("ARPNOREPAIR", "1"),
        ("ARPPRODUCTICON", "TallyvaneIcon"),
        ("ARPURLINFOABOUT", ABOUT_URL),
        ("MSIRESTARTMANAGERCONTROL", "Disable"),
        ("SecureCustomProperties", "OLDERFOUND;NEWERFOUND"),
    ])
    table("Upgrade", [("UpgradeCode", "s38"), ("VersionMin", "S20"), ("VersionMax", "S20"),
                      ("Language", "S255"), ("Attributes", "i4"), ("Remove", "S255"),
                      ("ActionProperty", "s72")],
          ["UpgradeCode", "VersionMin", "VersionMax", "Language", "Attributes"], [
              (UPGRADE_CODE, version, None, None, 2, None, "NEWERFOUND"),
              (UPGRADE_CODE, "0.0.0", version, None, 256, None, "OLDERFOUND"),
          ])
    table("LaunchCondition", [("Condition", "s255"), ("Description", "l255")], ["Condition"], [
        ("VersionNT64", "Нужна 64-разрядная Windows."),
        ("Installed OR NOT NEWERFOUND", "Уже установлена более новая версия Tallyvane."),
    ])
    table("Directory", [("Directory", "s72"), ("Directory_Parent", "S72"), ("DefaultDir", "l255")],
          ["Directory"], [
              ("TARGETDIR", None, "SourceDir"),
              ("CommonAppDataFolder", "TARGETDIR", "."),
              ("ObsFolder", "CommonAppDataFolder", "obs-studio"),
              ("PluginsFolder", "ObsFolder", "plugins"),
              ("PluginFolder", "PluginsFolder", "tallyvane"),
              ("BinFolder", "PluginFolder", "bin"),
              ("LegacyFolder", "BinFolder", "64bit"),
          ])
    table("Component", [("Component", "s72"), ("ComponentId", "S38"), ("Directory_", "s72"),
                        ("Attributes", "i2"), ("Condition", "S255"), ("KeyPath", "S72")],
          ["Component"], [
              ("PluginFiles", PLUGIN_FILES_COMPONENT, "PluginFolder", 256, None, "PluginBinary"),
              ("LegacyDirectory", LEGACY_DIRECTORY_COMPONENT, "LegacyFolder", 256, None, None),
          ])
    # Every folder the package owns is created by CreateFolders, which locks it.
    table("CreateFolder", [("Directory_", "s72"), ("Component_", "s72")],
          ["Directory_", "Component_"], [
              ("PluginFolder", "PluginFiles"),
              ("BinFolder", "LegacyDirectory"),
              ("LegacyFolder", "LegacyDirectory"),
          ])
    if not unlocked:
        table("MsiLockPermissionsEx", [("MsiLockPermissionsEx", "s72"), ("LockObject", "s72"),
                                       ("Table", "s32"), ("SDDLText", "s0"),
                                       ("Condition", "S255")],
              ["MsiLockPermissionsEx"], [
                  ("LockPluginFolder", "PluginFolder", "CreateFolder", LOCKED_FOLDER_SDDL, None),
                  ("LockBinFolder", "BinFolder", "CreateFolder", LOCKED_FOLDER_SDDL, None),
                  ("LockLegacyFolder", "LegacyFolder", "CreateFolder", LOCKED_FOLDER_SDDL, None),
                  ("LockPluginBinary", "PluginBinary", "File", LOCKED_FILE_SDDL, None),
              ])
    table("Feature", [("Feature", "s38"), ("Feature_Parent", "S38"), ("Title", "L64"),
                      ("Description", "L255"), ("Display", "I2"), ("Level", "i2"),
                      ("Directory_", "S72"), ("Attributes", "i2")],
          ["Feature"], [("Application", None, PRODUCT_NAME, None, 2, 1, None, 0)])
    table("FeatureComponents", [("Feature_", "s38"), ("Component_", "s72")],
          ["Feature_", "Component_"], [
              ("Application", "PluginFiles"),
              ("Application", "LegacyDirectory"),
          ])
    table("File", [("File", "s72"), ("Component_", "s72"), ("FileName", "l255"),
                   ("FileSize", "i4"), ("Version", "S72"), ("Language", "S20"),
                   ("Attributes", "I2"), ("Sequence", "i4")],
          ["File"], [("PluginBinary", "PluginFiles", "tallyvane.dll", module["size"], None, None,
                      512, 1)])
    table("DuplicateFile", [("FileKey", "s72"), ("Component_", "s72"), ("File_", "s72"),
                            ("DestName", "L255"), ("DestFolder", "S72")],
          ["FileKey"], [("LegacyBinary", "PluginFiles", "PluginBinary", "tallyvane.dll",
                         "LegacyFolder")])
    table("MsiFileHash", [("File_", "s72"), ("Options", "i2"), ("HashPart1", "i4"),
                          ("HashPart2", "i4"), ("HashPart3", "i4"), ("HashPart4", "i4")],
          ["File_"], [("PluginBinary", 0) + tuple(module["hash"])])
    table("Media", [("DiskId", "i2"), ("LastSequence", "i4"), ("DiskPrompt", "L64"),
                    ("Cabinet", "S255"), ("VolumeLabel", "S32"), ("Source", "S72")],
          ["DiskId"], [(1, 1, None, "#tallyvane.cab", None, None)])
    table("Registry", [("Registry", "s72"), ("Root", "i2"), ("Key", "l255"), ("Name", "L255"),
                       ("Value", "L0"), ("Component_", "s72")],
          ["Registry"], [("PayloadSHA256", 2, "SOFTWARE\\Orvellan\\Tallyvane", "PayloadSHA256",
                          module["sha256"], "PluginFiles")])
    table("Binary", [("Name", "s72"), ("Data", "v0")], ["Name"], [("Actions", "Actions.ibd")])
    table("Icon", [("Name", "s72"), ("Data", "v0")], ["Name"],
          [("TallyvaneIcon", "TallyvaneIcon.ibd")])
    # Custom action types: 1 a function of a Binary-table library, run at once (immediate);
    # 1025 the same, deferred (+1024: in the installation script); 3073 deferred and without
    # impersonation (+2048: as LocalSystem); 3329 that as a rollback action (+256: run only
    # when the transaction is rolled back); 51 sets the property named by Source to the
    # formatted Target, which becomes the CustomActionData of the deferred action of that name
    # (a deferred action reads no other property).
    locking = [] if unlocked else [
        ("TVMakePluginFolders", 3073, "Actions", "MakePluginFolders"),
        ("TVUndoPluginFolders", 3329, "Actions", "UndoPluginFolders"),
        ("TVCheckPluginLocks", 3073, "Actions", "CheckPluginLocks"),
        ("TVSetMakeFoldersData", 51, "TVMakePluginFolders", "[PluginFolder]"),
        ("TVSetUndoFoldersData", 51, "TVUndoPluginFolders", "[PluginFolder]"),
        ("TVSetCheckLocksData", 51, "TVCheckPluginLocks", "[PluginFolder]"),
    ]
    table("CustomAction", [("Action", "s72"), ("Type", "i2"), ("Source", "S72"),
                           ("Target", "S255")],
          ["Action"], [
              ("TVCheckInstall", 1, "Actions", "CheckInstall"),
              ("TVCheckInstallAgain", 3073, "Actions", "CheckInstall"),
              ("TVCheckProfiles", 3073, "Actions", "CheckProfiles"),
              ("TVCheckStopped", 3073, "Actions", "CheckStopped"),
              ("TVRestoreScenes", 1025, "Actions", "RestoreScenes"),
              ("TVSetCurrentSID", 51, "TVCheckProfiles", "[UserSID]"),
              ("TVSetRestoreSID", 51, "TVRestoreScenes", "[UserSID]"),
          ] + locking)
    uninstall = 'REMOVE~="ALL" AND NOT UPGRADINGPRODUCTCODE'
    # Every run that leaves the product installed: an install, a reinstall, an upgrade.
    install = 'NOT REMOVE~="ALL"'
    # The plugin's own folders are made locked by TVMakePluginFolders, after the older product
    # is removed (1510, which deletes its folders) and the deferred check (1520), and before
    # Windows Installer creates folders (3700) or installs files (4000, 4210); its rollback
    # comes first so that it is in the rollback script when the making fails. TVCheckPluginLocks
    # follows the last file (4210).
    make_folders = [] if unlocked else [
        ("TVSetMakeFoldersData", install, 1477),
        ("TVSetUndoFoldersData", install, 1478),
        ("TVSetCheckLocksData", install, 1479),
        ("TVUndoPluginFolders", install, 1535),
        ("TVMakePluginFolders", install, 1540),
    ]
    check_locks = [] if unlocked else [("TVCheckPluginLocks", install, 4220)]
    sequence("InstallExecuteSequence", [
        ("FindRelatedProducts", None, 25),
        ("LaunchConditions", None, 100),
        ("ValidateProductID", None, 700),
        ("CostInitialize", None, 800),
        ("FileCost", None, 900),
        ("CostFinalize", None, 1000),
        ("MigrateFeatureStates", None, 1200),
        ("InstallValidate", None, 1400),
        ("TVCheckInstall", None, 1470),
        ("TVSetCurrentSID", uninstall, 1475),
        ("TVSetRestoreSID", uninstall, 1476),
        ("InstallInitialize", None, 1500),
        ("RemoveExistingProducts", "OLDERFOUND", 1510),
        ("TVCheckInstallAgain", None, 1520),
        ("TVCheckProfiles", uninstall, 1525),
        ("TVRestoreScenes", uninstall, 1530),
    ] + make_folders + [
        ("ProcessComponents", None, 1600),
        ("UnpublishFeatures", None, 1800),
        ("RemoveRegistryValues", None, 2600),
        ("RemoveDuplicateFiles", None, 3400),
        ("RemoveFiles", None, 3500),
        ("RemoveFolders", None, 3600),
        ("CreateFolders", None, 3700),
        ("InstallFiles", None, 4000),
        ("DuplicateFiles", None, 4210),
    ] + check_locks + [
        ("WriteRegistryValues", None, 5000),
        ("RegisterUser", None, 6000),
        ("RegisterProduct", None, 6100),
        ("PublishFeatures", None, 6300),
        ("PublishProduct", None, 6400),
        ("TVCheckStopped", None, 6500),
        ("InstallFinalize", None, 6600),
    ])
    sequence("InstallUISequence", [
        ("FindRelatedProducts", None, 25),
        ("LaunchConditions", None, 100),
        ("ValidateProductID", None, 700),
        ("CostInitialize", None, 800),
        ("FileCost", None, 900),
        ("CostFinalize", None, 1000),
        ("MigrateFeatureStates", None, 1200),
        ("ExecuteAction", None, 1300),
    ])
    sequence("AdminUISequence", [
        ("CostInitialize", None, 800),
        ("FileCost", None, 900),
        ("CostFinalize", None, 1000),
        ("ExecuteAction", None, 1300),
    ])
    sequence("AdminExecuteSequence", [
        ("CostInitialize", None, 800),
        ("FileCost", None, 900),
        ("CostFinalize", None, 1000),
        ("InstallValidate", None, 1400),
        ("InstallInitialize", None, 1500),
        ("InstallAdminPackage", None, 3900),
        ("InstallFiles", None, 4000),
        ("InstallFinalize", None, 6600),
    ])
    sequence("AdvtExecuteSequence", [
        ("CostInitialize", None, 800),
        ("CostFinalize", None, 1000),
        ("InstallValidate", None, 1400),
        ("InstallInitialize", None, 1500),
        ("PublishFeatures", None, 6300),
        ("PublishProduct", None, 6400),
        ("InstallFinalize", None, 6600),
    ])
    return TABLES


def sequence(name, rows):
    table(name, [("Action", "s72"), ("Condition", "S255"), ("Sequence", "I2")], ["Action"], rows)
