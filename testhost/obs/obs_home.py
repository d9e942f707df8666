"""A fresh home for one OBS Studio: what a run needs from the build (ObsPaths), a plugin
installed where a user installs it, and a configuration OBS starts from without any dialog.
Python's standard library only."""

from __future__ import annotations

import dataclasses
import json
import os
import shutil

from harness_error import HarnessError


@dataclasses.dataclass
class ObsPaths:
    """What a run needs from the build: the OBS binary, the plugins to install and where runs
    keep their folders. ctest hands them over in the environment (tests/obs/CMakeLists.txt), and
    scripts/run.sh to the demo."""

    obs: str
    plugins: dict[str, str]  # plugin name -> its built .so
    runs: str
    preload: list[str] = dataclasses.field(default_factory=list)  # sanitizer runtimes
    # scripts/install-plugin.sh: installs the module "tallyvane" as a user does.
    install_script: str | None = None

    @staticmethod
    def from_environment() -> "ObsPaths":
        def need(name: str) -> str:
            value = os.environ.get(name)
            if not value:
                raise HarnessError(f"{name} is not set (ctest sets it; see tests/obs/CMakeLists.txt)")
            return value

        obs = need("TV_OBS_BIN")
        if not os.access(obs, os.X_OK):
            raise HarnessError(f"no OBS Studio at {obs}; run scripts/setup.sh")
        plugins = {}
        # The frontend plugin (OBS's own window, driven) only for the tests that need it.
        for name, variable, required in (("tallyvane", "TV_OBS_MODULE", True),
                                         ("tallyvane_test_widget", "TV_OBS_WIDGET_PLUGIN", True),
                                         ("tallyvane_test_frontend", "TV_OBS_FRONTEND_PLUGIN",
                                          False)):
            path = need(variable) if required else os.environ.get(variable)
            if not path:
                continue
            if not os.path.isfile(path):
                raise HarnessError(f"{variable}: no such file {path}")
            plugins[name] = path
        preload = [p for p in os.environ.get("TV_OBS_PRELOAD", "").split(":") if p]
        return ObsPaths(obs=obs, plugins=plugins, runs=need("TV_OBS_RUNS"), preload=preload,
                        install_script=os.environ.get("TV_OBS_INSTALL_SCRIPT") or None)


def install_plugin(config_home: str, name: str, library: str, data: str | None = None) -> str:
    """Installs a plugin as a user does on Linux: <config>/obs-studio/plugins/<name>/bin/64bit/
    <name>.so, its data folder (if any) in <config>/obs-studio/plugins/<name>/data/. Returns the
    installed library's path."""
    root = os.path.join(config_home, "obs-studio", "plugins", name)
    binary = os.path.join(root, "bin", "64bit")
    os.makedirs(binary, exist_ok=True)
    target = os.path.join(binary, name + ".so")
    shutil.copy2(library, target)
    if data:
        shutil.copytree(data, os.path.join(root, "data"), dirs_exist_ok=True)
    return target


def _write(path: str, text: str) -> None:
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def write_configuration(config_home: str, profile: str, collection: str, port: int,
                        recordings: str, canvas: tuple[int, int] = (1280, 720),
                        output: tuple[int, int] | None = None) -> None:
    """A configuration OBS starts from without any dialog: the first-run wizard done, no update
    check, no exit confirmation; one profile (simple output into `recordings`, Matroska, x264,
    a canvas of `canvas` pixels output at 30 fps unscaled or scaled to `output`, 48 kHz stereo)
    and obs-websocket on `port` without authentication."""
    width, height = canvas
    output_width, output_height = output or canvas
    obs = os.path.join(config_home, "obs-studio")
    _write(os.path.join(obs, "global.ini"), "\n".join([
        "[General]",
        "FirstRun=true",
        "LastVersion=503447555",  # 30.2.3: no "what's new" for this version
        "EnableAutoUpdates=false",
        "ConfirmOnExit=false",
        "",
        "[Basic]",
        f"Profile={profile}",
        f"ProfileDir={profile}",
        f"SceneCollection={collection}",
        f"SceneCollectionFile={collection}",
        "",
    ]))
    _write(os.path.join(obs, "basic", "profiles", profile, "basic.ini"), "\n".join([
        "[General]",
        f"Name={profile}",
        "",
        "[Output]",
        "Mode=Simple",
        "",
        "[SimpleOutput]",
        f"FilePath={recordings}",
        "RecFormat2=mkv",
        "RecQuality=Stream",
        "RecEncoder=x264",
        "StreamEncoder=x264",
        "Preset=veryfast",
        "VBitrate=2500",
        "ABitrate=160",
        "",
        "[Video]",
        f"BaseCX={width}",
        f"BaseCY={height}",
        f"OutputCX={output_width}",
        f"OutputCY={output_height}",
        "FPSType=0",
        "FPSCommon=30",
        "",
        "[Audio]",
        "SampleRate=48000",
        "ChannelSetup=Stereo",
        "",
    ]))
    _write(os.path.join(obs, "plugin_config", "obs-websocket", "config.json"), json.dumps({
        "server_enabled": True,
        "server_port": port,
        "auth_required": False,
        "first_load": False,
        "alerts_enabled": False,
    }, indent=2))
    os.makedirs(recordings, exist_ok=True)
