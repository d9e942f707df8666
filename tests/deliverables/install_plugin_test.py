"""scripts/install-plugin.sh with --module (no build), against made-up `obs` programs that print
a version: which OBS it accepts and refuses, what it installs and records, what --uninstall
removes and leaves, and the manifest paths, symbolic links and other users' folders it refuses.

Usage: install_plugin_test.py SCRIPT MODULE  (MODULE: a built tallyvane.so without the probe)."""

from __future__ import annotations

import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SCRIPT = ""
MODULE = ""
HEADER = ("# Installed by scripts/install-plugin.sh for OBS Studio {version} ({obs}); "
          "--uninstall removes these.\n")


def sha256(path: str) -> str:
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def snapshot(root: str) -> dict[str, bytes | None]:
    """Every file (with its bytes) and folder (None) under root."""
    found: dict[str, bytes | None] = {}
    for folder, dirs, files in os.walk(root):
        for d in dirs:
            found[os.path.relpath(os.path.join(folder, d), root)] = None
        for name in files:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, root)] = f.read()
    return found


def contents(path: str) -> dict[str, bytes | None] | bytes:
    """What a folder holds (as snapshot gives it), or a file's bytes."""
    if os.path.isdir(path):
        return snapshot(path)
    with open(path, "rb") as f:
        return f.read()


class InstallPluginTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls) -> None:
        cls.scratch = tempfile.mkdtemp(prefix="tv-install-")
        # The programs of the machine's PATH, less any `obs`, so that only a made-up one is found.
        cls.tools = os.path.join(cls.scratch, "tools")
        os.makedirs(cls.tools)
        for folder in os.environ.get("PATH", "/usr/bin:/bin").split(":"):
            if not os.path.isdir(folder):
                continue
            for name in os.listdir(folder):
                target = os.path.join(cls.tools, name)
                if name != "obs" and not os.path.lexists(target):
                    os.symlink(os.path.join(folder, name), target)

    @classmethod
    def tearDownClass(cls) -> None:
        shutil.rmtree(cls.scratch)

    def setUp(self) -> None:
        self.dir = tempfile.mkdtemp(dir=self.scratch)
        self.config = os.path.join(self.dir, "config")
        os.makedirs(self.config)
        self.plugin = os.path.join(self.config, "obs-studio", "plugins", "tallyvane")

    def fake_obs(self, prefix: str, script: str) -> str:
        """An OBS install prefix whose bin/obs runs the shell script given; returns bin/obs."""
        obs = os.path.join(self.dir, prefix, "bin", "obs")
        os.makedirs(os.path.dirname(obs), exist_ok=True)
        with open(obs, "w", encoding="utf-8") as f:
            f.write("#!/bin/sh\n" + script + "\n")
        os.chmod(obs, 0o755)
        return obs

    def run_script(self, *args: str, path_obs: str | None = None) -> subprocess.CompletedProcess:
        path = self.tools if path_obs is None else os.path.dirname(path_obs) + ":" + self.tools
        env = {"PATH": path, "HOME": self.dir, "TALLYVANE_CACHE": os.path.join(self.dir, "cache")}
        return subprocess.run(["bash", SCRIPT, *args], env=env, capture_output=True, text=True,
                              timeout=120)

    def install(self, module: str, version: str = "30.2.3") -> str:
        obs = self.fake_obs("usr", f'echo "OBS Studio - {version}"')
        done = self.run_script("--module", module, self.config, path_obs=obs)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout, f"installed {self.plugin}/bin/64bit/tallyvane.so\n")
        return obs

    def module_with_data(self) -> str:
        """The module in OBS's layout, <name>/bin/64bit/<name>.so, with a data folder."""
        root = os.path.join(self.dir, "build", "plugins", "tallyvane")
        module = os.path.join(root, "bin", "64bit", "tallyvane.so")
        os.makedirs(os.path.dirname(module))
        shutil.copy(MODULE, module)
        for rel, text in (("locale/en-US.ini", "Queue=Queue\n"), ("icons/bell.svg", "<svg/>\n")):
            os.makedirs(os.path.dirname(os.path.join(root, "data", rel)), exist_ok=True)
            with open(os.path.join(root, "data", rel), "w", encoding="utf-8") as f:
                f.write(text)
        return module

    def installed_by_hand(self) -> dict[str, str]:
        """The plugin's folder as an install of a module with a data folder leaves it, with small
        stand-ins for its files; returns them (path: text)."""
        files = {"bin/64bit/tallyvane.so": "a module\n", "data/icons/bell.svg": "<svg/>\n",
                 "data/locale/en-US.ini": "Queue=Queue\n"}
        lines = [HEADER.format(version="30.2.3", obs="/usr/bin/obs")]
        for rel, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(self.plugin, rel)), exist_ok=True)
            with open(os.path.join(self.plugin, rel), "w", encoding="utf-8") as f:
                f.write(text)
            lines.append(f"{sha256(os.path.join(self.plugin, rel))}  {rel}\n")
        with open(os.path.join(self.plugin, "install-manifest.txt"), "w", encoding="utf-8") as f:
            f.writelines(lines)
        return files

    def test_which_obs_versions_are_refused_and_accepted(self) -> None:
        cases = [
            # (what `obs --version` prints, its exit code, expected stderr or None when accepted)
            ("OBS Studio - 29.1.3", 0,
             "OBS Studio 29.1.3 at {obs} is older than 30.2, the oldest Tallyvane works with; "
             "nothing installed"),
            ("OBS Studio - 30.1.2", 0,
             "OBS Studio 30.1.2 at {obs} is older than 30.2, the oldest Tallyvane works with; "
             "nothing installed"),
            ("OBS Studio - 30.2", 0, None),
            ("OBS Studio - 30.2.3", 0, None),
            ("OBS Studio - 31.0.1-1ubuntu2 (linux)", 0, None),
            ("obs: no version here", 0,
             "cannot tell the version of {obs} from its --version output 'obs: no version here'; "
             "nothing installed"),
            ("", 3, "{obs} --version failed (exit 3); nothing installed"),
        ]
        for printed, code, refusal in cases:
            with self.subTest(printed=printed):
                self.setUp()
                user_file = os.path.join(self.config, "obs-studio", "global.ini")
                os.makedirs(os.path.dirname(user_file))
                with open(user_file, "w", encoding="utf-8") as f:
                    f.write("[General]\n")
                before = snapshot(self.config)
                obs = self.fake_obs("usr", f'echo "{printed}"; exit {code}')
                done = self.run_script("--module", MODULE, self.config, path_obs=obs)
                if refusal is not None:
                    self.assertEqual(done.returncode, 1)
                    self.assertEqual(done.stderr, "[tallyvane] " + refusal.format(obs=obs) + "\n")
                    self.assertEqual(done.stdout, "")
                    self.assertEqual(snapshot(self.config), before)
                else:
                    version = printed.split(" - ")[1].split("-")[0]
                    self.assertEqual(done.returncode, 0, done.stderr)
                    self.assertEqual(done.stderr, f"[tallyvane] found OBS Studio {version} at {obs} "
                                                  f"(prefix {self.dir}/usr)\n")
                    with open(os.path.join(self.plugin, "bin/64bit/tallyvane.so"), "rb") as f, \
                            open(MODULE, "rb") as g:
                        self.assertEqual(f.read(), g.read())

    def test_obs_named_by_its_prefix(self) -> None:
        old = self.fake_obs("opt/obs-old", 'echo "OBS Studio - 29.1.3"')
        new = self.fake_obs("opt/obs-new", 'echo "OBS Studio - 30.2.3"')
        prefix_old = os.path.dirname(os.path.dirname(old))
        prefix_new = os.path.dirname(os.path.dirname(new))
        # --obs wins over the OBS on PATH, either way round.
        done = self.run_script("--obs", prefix_old, "--module", MODULE, self.config, path_obs=new)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stderr, f"[tallyvane] OBS Studio 29.1.3 at {old} is older than 30.2, "
                                      "the oldest Tallyvane works with; nothing installed\n")
        self.assertEqual(os.listdir(self.config), [])
        done = self.run_script("--obs", prefix_new, "--module", MODULE, self.config, path_obs=old)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stderr,
                         f"[tallyvane] found OBS Studio 30.2.3 at {new} (prefix {prefix_new})\n")

    def test_no_obs_is_refused(self) -> None:
        done = self.run_script("--module", MODULE, self.config)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stderr, "[tallyvane] no OBS Studio found: no obs on PATH; install OBS "
                                      "Studio 30.2 or newer, or name its prefix with --obs PREFIX; "
                                      "nothing installed\n")
        missing = os.path.join(self.dir, "nowhere")
        done = self.run_script("--obs", missing, "--module", MODULE, self.config)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stderr, f"[tallyvane] no OBS Studio at {missing}/bin/obs (--obs names "
                                      "the prefix OBS is installed in, the folder holding bin/obs); "
                                      "nothing installed\n")
        self.assertEqual(os.listdir(self.config), [])

    def test_install_records_what_it_installed_and_uninstall_removes_exactly_that(self) -> None:
        # What the user keeps in the plugin's folder before and after.
        notes = os.path.join(self.plugin, "notes.txt")
        extra = os.path.join(self.plugin, "data", "locale", "my-words.ini")
        os.makedirs(os.path.dirname(extra))
        for path in (notes, extra):
            with open(path, "w", encoding="utf-8") as f:
                f.write("mine\n")
        module = self.module_with_data()
        obs = self.install(module)
        files = ["bin/64bit/tallyvane.so", "data/icons/bell.svg", "data/locale/en-US.ini"]
        with open(os.path.join(self.plugin, "install-manifest.txt"), encoding="utf-8") as f:
            self.assertEqual(f.read(), HEADER.format(version="30.2.3", obs=obs) + "".join(
                f"{sha256(os.path.join(self.plugin, rel))}  {rel}\n" for rel in files))
        self.assertEqual(sha256(os.path.join(self.plugin, files[0])), sha256(MODULE))
        with open(os.path.join(self.plugin, "data/locale/en-US.ini"), encoding="utf-8") as f:
            self.assertEqual(f.read(), "Queue=Queue\n")

        done = self.run_script("--uninstall", self.config)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout, f"uninstalled Tallyvane from {self.plugin}: 3 files removed\n")
        self.assertEqual(sorted(snapshot(self.plugin)), ["data", "data/locale",
                                                         "data/locale/my-words.ini", "notes.txt"])

        # A second time there is nothing left to remove.
        before = snapshot(self.config)
        done = self.run_script("--uninstall", self.config)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout,
                         f"nothing to uninstall: Tallyvane is not installed in {self.plugin}\n")
        self.assertEqual(snapshot(self.config), before)

    def test_uninstall_without_user_files_removes_the_plugin_folder(self) -> None:
        self.install(MODULE)
        done = self.run_script("--uninstall", self.config)
        self.assertEqual(done.stdout, f"uninstalled Tallyvane from {self.plugin}: 1 file removed\n")
        self.assertEqual(os.listdir(os.path.dirname(self.plugin)), [])

    def test_reinstall_removes_the_files_the_new_install_lacks(self) -> None:
        self.install(self.module_with_data())
        obs = self.install(MODULE, version="31.0.1")
        with open(os.path.join(self.plugin, "install-manifest.txt"), encoding="utf-8") as f:
            self.assertEqual(f.read(), HEADER.format(version="31.0.1", obs=obs) +
                             f"{sha256(MODULE)}  bin/64bit/tallyvane.so\n")
        self.assertEqual(sorted(snapshot(self.plugin)), ["bin", "bin/64bit", "bin/64bit/tallyvane.so",
                                                         "install-manifest.txt"])

    def test_uninstall_leaves_a_file_changed_since_it_was_installed(self) -> None:
        self.install(MODULE)
        library = os.path.join(self.plugin, "bin/64bit/tallyvane.so")
        with open(library, "ab") as f:
            f.write(b"rebuilt by hand")
        done = self.run_script("--uninstall", self.config)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stderr, f"[tallyvane] leaving {library}: it changed since it was "
                                      "installed\n")
        self.assertEqual(done.stdout, f"uninstalled Tallyvane from {self.plugin}: 0 files removed\n")
        self.assertTrue(os.path.isfile(library))
        self.assertFalse(os.path.exists(os.path.join(self.plugin, "install-manifest.txt")))

    def test_uninstall_refuses_a_module_it_did_not_install(self) -> None:
        library = os.path.join(self.plugin, "bin/64bit/tallyvane.so")
        os.makedirs(os.path.dirname(library))
        shutil.copy(MODULE, library)
        before = snapshot(self.config)
        done = self.run_script("--uninstall", self.config)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stderr, f"[tallyvane] {library} has no install-manifest.txt beside it, "
                                      "so this script did not install it: nothing removed (delete "
                                      f"{self.plugin} by hand)\n")
        self.assertEqual(snapshot(self.config), before)

    def test_a_damaged_manifest_changes_nothing(self) -> None:
        self.install(MODULE)
        manifest = os.path.join(self.plugin, "install-manifest.txt")
        outside = "0" * 64 + "  ../../global.ini"
        for line, args in ((outside, ("--uninstall", self.config)),
                           ("not a manifest line", ("--uninstall", self.config)),
                           (outside, ("--module", MODULE, self.config))):
            with self.subTest(line=line, args=args):
                with open(manifest, "a", encoding="utf-8") as f:
                    f.write(line + "\n")
                before = snapshot(self.config)
                obs = self.fake_obs("usr", 'echo "OBS Studio - 30.2.3"')
                done = self.run_script(*args, path_obs=obs)
                self.assertEqual(done.returncode, 1)
                self.assertEqual(done.stderr, f"[tallyvane] {manifest} line 3 is not '<sha256>  <path "
                                              f"inside the folder>': {line}; nothing changed\n")
                self.assertEqual(snapshot(self.config), before)
                with open(manifest, encoding="utf-8") as f:
                    kept = f.readlines()[:2]
                with open(manifest, "w", encoding="utf-8") as f:
                    f.writelines(kept)


    def test_a_manifest_path_not_plainly_inside_the_folder_changes_nothing(self) -> None:
        # Each line names another plugin's file (or one of ours by a path the script never
        # writes); read naively, the install or uninstall would remove it.
        cases = [
            # (the path after the hash and its two spaces; the file whose hash the line has;
            #  a link planted in the plugin's folder, pointing at the other plugin's folder)
            (" ../other/o.so", "other", None),
            ("\t../other/o.so", "other", None),
            (" {other}", "other", None),
            ("{other}", "other", None),
            ("bin/../../other/o.so", "other", None),
            ("bin/64bit/tallyvane.so ", "ours", None),
            ("bin/64bit/tallyvane.so\t", "ours", None),
            ("./bin/64bit/tallyvane.so", "ours", None),
            ("bin//64bit/tallyvane.so", "ours", None),
            ("via/o.so", "other", "via"),
        ]
        for path, owner, link in cases:
            for args in (("--uninstall",), ("--module", MODULE)):
                with self.subTest(path=path, args=args[0]):
                    self.setUp()
                    self.installed_by_hand()
                    obs = self.fake_obs("usr", 'echo "OBS Studio - 30.2.3"')
                    ours = os.path.join(self.plugin, "bin/64bit/tallyvane.so")
                    other_folder = os.path.join(os.path.dirname(self.plugin), "other")
                    other = os.path.join(other_folder, "o.so")
                    os.makedirs(other_folder)
                    with open(other, "w", encoding="utf-8") as f:
                        f.write("another plugin\n")
                    if link is not None:
                        os.symlink(other_folder, os.path.join(self.plugin, link))
                    manifest = os.path.join(self.plugin, "install-manifest.txt")
                    line = (sha256(other if owner == "other" else ours) + "  " +
                            path.format(other=other))
                    with open(manifest, "a", encoding="utf-8", newline="") as f:
                        f.write(line + "\n")
                    with open(manifest, encoding="utf-8") as f:
                        number = len(f.readlines())
                    before = snapshot(self.config)
                    done = self.run_script(*args, self.config, path_obs=obs)
                    if link is None:
                        refusal = (f"{manifest} line {number} is not '<sha256>  <path inside "
                                   f"the folder>': {line}; nothing changed")
                    else:
                        refusal = (f"refusing {self.plugin}/{link}: it is a symbolic link; "
                                   "nothing changed")
                    self.assertTrue(os.path.isfile(other), "the other plugin's file is gone")
                    self.assertEqual(snapshot(self.config), before)
                    self.assertEqual(done.stderr, f"[tallyvane] {refusal}\n")
                    self.assertEqual(done.returncode, 1)
                    self.assertEqual(done.stdout, "")

    def test_nothing_is_written_or_removed_through_a_link_in_the_plugin_folder(self) -> None:
        cases = [
            # (the link's path in the plugin's folder; whether it points at a file or a folder;
            #  whether the script refuses it, as a path it writes or removes)
            ("bin/64bit/tallyvane.so.new", "file", False),
            ("bin/64bit/tallyvane.so", "file", True),
            ("install-manifest.txt", "file", True),
            ("bin", "folder", True),
            ("data", "folder", True),
        ]
        for rel, kind, refused in cases:
            for uninstall in (False, True):
                with self.subTest(link=rel, uninstall=uninstall):
                    self.setUp()
                    obs = self.fake_obs("usr", 'echo "OBS Studio - 30.2.3"')
                    if uninstall:
                        self.installed_by_hand()
                        args: tuple[str, ...] = ("--uninstall",)
                    else:
                        args = ("--module", self.module_with_data())
                    # What the link points at: what was installed at its place, else someone
                    # else's file, or folder with files where an install would write.
                    place = os.path.join(self.plugin, rel)
                    elsewhere = os.path.join(self.dir, "elsewhere")
                    if os.path.lexists(place):
                        os.rename(place, elsewhere)
                    elif kind == "file":
                        with open(elsewhere, "w", encoding="utf-8") as f:
                            f.write("someone else's\n")
                    else:
                        for name in ("64bit/tallyvane.so", "locale/en-US.ini"):
                            os.makedirs(os.path.dirname(os.path.join(elsewhere, name)))
                            with open(os.path.join(elsewhere, name), "w", encoding="utf-8") as f:
                                f.write("someone else's\n")
                    os.makedirs(os.path.dirname(place), exist_ok=True)
                    os.symlink(elsewhere, place)
                    outside = contents(elsewhere)
                    before = snapshot(self.dir)
                    done = self.run_script(*args, self.config, path_obs=obs)
                    self.assertEqual(contents(elsewhere), outside, "changed through the link")
                    if refused:
                        self.assertEqual(snapshot(self.dir), before)
                        found = (f"[tallyvane] found OBS Studio 30.2.3 at {obs} "
                                 f"(prefix {self.dir}/usr)\n")
                        early = uninstall or rel == "install-manifest.txt"
                        self.assertEqual(done.stderr, ("" if early else found) +
                                         f"[tallyvane] refusing {place}: it is a symbolic link; "
                                         "nothing changed\n")
                        self.assertEqual(done.returncode, 1)
                        self.assertEqual(done.stdout, "")
                        continue
                    # Not a path the script writes or removes: it stays as it is.
                    self.assertEqual(done.returncode, 0, done.stderr)
                    self.assertEqual(os.readlink(place), elsewhere)
                    if uninstall:
                        self.assertEqual(done.stdout, f"uninstalled Tallyvane from {self.plugin}: "
                                                      "3 files removed\n")
                    else:
                        self.assertEqual(sha256(os.path.join(self.plugin, "bin/64bit/tallyvane.so")),
                                         sha256(MODULE))

    @unittest.skipUnless(os.geteuid() == 0, "giving a folder to another user takes root")
    def test_a_folder_of_another_user_is_refused_even_to_root(self) -> None:
        stranger = 12345
        cases = [
            # (the configuration folder, the name the script is given for it, what of them
            #  belongs to the stranger; relative to the test's folder)
            ("config", "config", "config"),
            ("config", "config", "config/obs-studio/plugins/tallyvane"),
            ("config", "config", "config/obs-studio/plugins/tallyvane/bin/64bit"),
            ("home/config", "home/config", "home"),
            ("config", "link", "link"),
        ]
        for real, named, given in cases:
            for uninstall in (False, True):
                with self.subTest(named=named, given=given, uninstall=uninstall):
                    self.setUp()
                    self.config = os.path.join(self.dir, real)
                    self.plugin = os.path.join(self.config, "obs-studio", "plugins", "tallyvane")
                    self.installed_by_hand()
                    obs = self.fake_obs("usr", 'echo "OBS Studio - 30.2.3"')
                    if named != real:
                        os.symlink(self.config, os.path.join(self.dir, named))
                    os.lchown(os.path.join(self.dir, given), stranger, stranger)
                    before = snapshot(self.dir)
                    args = ("--uninstall",) if uninstall else ("--module", MODULE)
                    done = self.run_script(*args, os.path.join(self.dir, named), path_obs=obs)
                    self.assertEqual(snapshot(self.dir), before)
                    self.assertEqual(done.stderr, f"[tallyvane] refusing {self.dir}/{given}: it "
                                                  f"belongs to uid {stranger}, not to uid 0 running "
                                                  "this script; nothing changed\n")
                    self.assertEqual(done.returncode, 1)
                    self.assertEqual(done.stdout, "")
                    # Given back, it is root's own again, and root may change it.
                    os.lchown(os.path.join(self.dir, given), 0, 0)
                    done = self.run_script(*args, os.path.join(self.dir, named), path_obs=obs)
                    self.assertEqual(done.returncode, 0, done.stderr)
                    self.assertEqual(os.path.exists(os.path.join(self.plugin, "install-manifest.txt")),
                                     not uninstall)


if __name__ == "__main__":
    SCRIPT, MODULE = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
