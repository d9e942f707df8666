"""The demo in the real OBS Studio 30.2.3, recorded by OBS itself.

Starts OBS on an Xvfb of its own with a fresh configuration (testhost/obs/obs_run.py, which
installs the built module and the scripted widget plugin), and drives it through obs-websocket
only: a scene with the demo's two donation widgets (the cast `tallyvane_demo --print-script`
prints), both connected through the plugin's vendor requests, OBS recording its program while
the widgets play their overlapping alerts, until the queue has stayed empty for a while. Then
OBS closes as a user closes it, FFmpeg decodes OBS's own recording into raw frames and samples,
and `tallyvane_demo --from-obs` reads them back, as a viewer of the stream saw and heard them,
into storyboard.png, program.wav and summary.txt with the checks. The recording itself is kept
as recording.mkv.

    python3 tools/demo/obs_demo.py --demo build/linux/tools/demo/tallyvane_demo build/demo

OBS and the plugins come from the environment, as for the OBS tests (TV_OBS_BIN, TV_OBS_MODULE,
TV_OBS_WIDGET_PLUGIN, TV_OBS_RUNS, TV_OBS_INSTALL_SCRIPT, TV_OBS_PRELOAD). Exit code: that of
the checks (0 passed, 1 failed), 2 when the demo could not run. Python's standard library only.
"""

from __future__ import annotations

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "testhost", "obs"))
from harness_error import HarnessError  # noqa: E402
from obs_client import ObsClient  # noqa: E402
from obs_home import ObsPaths  # noqa: E402
from obs_run import ObsRun  # noqa: E402
import scenario  # noqa: E402

SCENE = "Tallyvane demo"
GAP_MS = 500  # a clip ends after this much quiet; the demo's alerts stand further apart
FPS = 30
SAMPLE_RATE = 48000
# The scripts start this long after the recording did: the encoder's start-up, which makes OBS
# render late for a moment, is over by then.
LEAD_S = 2.0
SETTLE_S = 3.0  # the queue empty this long after the last alert: nothing more will come
WAIT_S = 60.0  # from the scripts' start to the end of the wait, at most
POLL_S = 0.05


class DemoError(Exception):
    """The demo could not run as it must; the message says where it stopped."""


def progress(text: str) -> None:
    print(text, flush=True)


def vendor(client: ObsClient, request: str, data: dict | None = None) -> dict:
    """The answer of one request of the plugin's obs-websocket vendor; DemoError when the
    plugin refused it."""
    answer = client.tallyvane(request, data) or {}
    if answer.get("ok") is not True:
        raise DemoError(f"the plugin refused {request} {json.dumps(data or {})}: "
                        f"{answer.get('message', answer)}")
    return answer


def lag_count(stats: dict) -> int:
    """Frames OBS rendered late plus those its encoder skipped: either way the recording
    repeats a frame, and a lagging OBS skips widget ticks too."""
    return int(stats["renderSkippedFrames"]) + int(stats["outputSkippedFrames"])


def build_scene(client: ObsClient, cast: dict) -> dict[str, str]:
    """The demo's scene on the program with the cast's widgets, each connected through the
    plugin; returns the widgets' names by source UUID."""
    client.call("CreateScene", {"sceneName": SCENE})
    names = {}
    for service in cast["services"]:
        created = client.call("CreateInput", {
            "sceneName": SCENE,
            "inputName": service["name"],
            "inputKind": "browser_source",
            "inputSettings": service["settings"],
            "sceneItemEnabled": True,
        })
        names[created["inputUuid"]] = service["name"]
    client.call("SetCurrentProgramScene", {"sceneName": SCENE})
    for service in cast["services"]:
        vendor(client, "Connect", {"sourceName": service["name"]})
    vendor(client, "SetGap", {"gapMs": GAP_MS})
    vendor(client, "SetAutomatic", {"automatic": True})
    view = vendor(client, "GetView")["view"]
    connected = {s["sourceUuid"] for s in view["sources"] if s["connected"]}
    if connected != set(names):
        raise DemoError(f"connected sources {sorted(connected)}, widgets {sorted(names)}")
    return names


class QueueWatch:
    """The queue's clips as GetView shows them: the widget of each in the order they appeared,
    and which have played and left."""

    def __init__(self, names: dict[str, str]):
        self.names = names
        self.order: list[str] = []  # a widget's name, or the UUID of a source of no widget
        self.seen: set[int] = set()
        self.started: set[int] = set()  # clips seen playing
        self.live: set[int] = set()  # clips in the queue now

    def look(self, rows: list[dict]) -> None:
        self.live = set()
        for row in rows:
            clip = row["id"]
            self.live.add(clip)
            if clip not in self.seen:
                self.seen.add(clip)
                self.order.append(self.names.get(row["sourceUuid"], row["sourceUuid"]))
            if row["playing"]:
                self.started.add(clip)

    @property
    def played(self) -> int:
        return len(self.started - self.live)

    @property
    def waiting(self) -> int:
        return len(self.live)


def play(obs: ObsRun, cast: dict) -> dict:
    """Plays the cast in the running OBS while it records; returns the run's facts for the
    manifest and the recording's path."""
    client = obs.client()
    names = build_scene(client, cast)
    progress(f"widgets connected: {', '.join(names.values())}")
    # Before the recording: OBS raises its audio buffering at each widget's first sound.
    scenario.warm_up(client, list(names.values()))

    client.call("StartRecord")
    client.wait_event("RecordStateChanged",
                      lambda d: d.get("outputState") == "OBS_WEBSOCKET_OUTPUT_STARTED",
                      timeout=30)
    # The recording's time 0: its first frame is the first OBS renders after the output
    # started, within a frame of the event.
    record_start_ns = time.monotonic_ns()
    progress("OBS is recording")

    # Both widgets start their scripts at one moment on OBS's clock (os_gettime_ns is
    # CLOCK_MONOTONIC, as time.monotonic_ns), given with the scripts through the settings.
    script_start_ns = time.monotonic_ns() + int(LEAD_S * 1e9)
    steps = cast["steps"]
    script_end_ns = script_start_ns + max(s["startMs"] + s["lengthMs"] for s in steps) * 1_000_000
    before = client.call("GetStats")
    for service in cast["services"]:
        client.call("SetInputSettings", {
            "inputName": service["name"],
            "inputSettings": {"tv_script": service["script"], "tv_script_start": script_start_ns},
        })
    progress(f"alerts started: {len(steps)} from {len(cast['services'])} widgets")

    watch = QueueWatch(names)
    lag = []
    reported = -1
    empty_since = None
    settled = False
    deadline = script_start_ns + int(WAIT_S * 1e9)
    while time.monotonic_ns() < deadline:
        watch.look(vendor(client, "GetView")["view"]["rows"])
        stats = client.call("GetStats")
        now = time.monotonic_ns()
        lagged = lag_count(stats) - lag_count(before)
        if not lag or lag[-1]["lagged"] != lagged:
            lag.append({"atS": (now - script_start_ns) / 1e9, "lagged": lagged})
        if watch.played != reported:
            reported = watch.played
            progress(f"alerts played {watch.played}/{len(steps)}")
        if now <= script_end_ns or watch.waiting:
            empty_since = None
        elif empty_since is None:
            empty_since = now
        elif now - empty_since >= SETTLE_S * 1e9:
            settled = True
            break
        time.sleep(POLL_S)
    after = client.call("GetStats")
    recorded_s = (time.monotonic_ns() - record_start_ns) / 1e9
    stopped = client.call("StopRecord", timeout=30)
    progress(f"recording stopped after {recorded_s:.1f} s")
    lagged = lag_count(after) - lag_count(before)
    if not lag or lag[-1]["lagged"] != lagged:
        lag.append({"atS": (time.monotonic_ns() - script_start_ns) / 1e9, "lagged": lagged})
    return {
        "recording": stopped["outputPath"],
        "scriptStartS": (script_start_ns - record_start_ns) / 1e9,
        "queue": watch.order,
        "lag": lag,
        "renderedFrames": int(after["renderTotalFrames"]) - int(before["renderTotalFrames"]),
        "laggedFrames": lagged,
        "settled": settled,
        "unsettled": "" if settled else
        f"the queue was not empty {WAIT_S:.0f} s after the alerts started",
    }


def decode(recording: str, folder: str, width: int, height: int) -> tuple[dict, dict]:
    """OBS's recording as raw BGRA frames at a constant frame rate and interleaved float
    stereo samples, the way a viewer's player renders it."""
    video = {"path": "program.bgra", "width": width, "height": height, "fps": FPS}
    audio = {"path": "program.f32", "sampleRate": SAMPLE_RATE, "channels": 2}
    done = subprocess.run([
        "ffmpeg", "-nostdin", "-v", "error", "-y", "-i", recording,
        "-map", "0:v:0", "-fps_mode", "cfr", "-r", str(FPS), "-s", f"{width}x{height}",
        "-f", "rawvideo", "-pix_fmt", "bgra", os.path.join(folder, video["path"]),
        "-map", "0:a:0", "-f", "f32le", "-ac", "2", "-ar", str(SAMPLE_RATE),
        os.path.join(folder, audio["path"]),
    ], capture_output=True, text=True)
    if done.returncode != 0:
        raise DemoError(f"ffmpeg could not decode {recording}: {done.stderr.strip()}")
    frames = os.path.getsize(os.path.join(folder, video["path"])) // (width * height * 4)
    if frames == 0:
        raise DemoError(f"{recording} holds no video frame")
    return video, audio


def run(demo: str, out: str) -> int:
    out = os.path.abspath(out)
    os.makedirs(out, exist_ok=True)
    printed = subprocess.run([demo, "--print-script"], capture_output=True, text=True)
    if printed.returncode != 0:
        raise DemoError(f"{demo} --print-script failed: {printed.stderr.strip()}")
    cast = json.loads(printed.stdout)
    width, height = cast["canvas"]["width"], cast["canvas"]["height"]

    paths = ObsPaths.from_environment()
    work = tempfile.mkdtemp(prefix=".obs-demo-", dir=out)
    try:
        with ObsRun(paths, "demo", canvas=(width, height)) as obs:
            progress("starting OBS Studio 30.2.3")
            obs.start()
            progress("OBS is up")
            facts = play(obs, cast)
            code = obs.stop()
            if obs.killed or code != 0:
                raise DemoError(f"OBS did not close cleanly (exit code {code})")
            progress("OBS closed")
            recording = facts.pop("recording")
            shutil.copyfile(recording, os.path.join(out, "recording.mkv"))
            video, audio = decode(recording, work, width, height)
        frames = os.path.getsize(os.path.join(work, video["path"])) // (width * height * 4)
        progress(f"recording decoded: {frames} frames, {frames / FPS:.1f} s")

        manifest = os.path.join(work, "manifest.json")
        with open(manifest, "w", encoding="utf-8") as f:
            json.dump({"cast": cast, "video": video, "audio": audio, **facts}, f, indent=2)
        return subprocess.run([demo, "--from-obs", manifest, out]).returncode
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--demo", required=True, help="the built tallyvane_demo program")
    parser.add_argument("out", nargs="?", default="build/demo", help="the output folder")
    args = parser.parse_args()
    print(f"Tallyvane demo in OBS Studio: writing into {os.path.abspath(args.out)}", flush=True)
    try:
        return run(args.demo, args.out)
    except (DemoError, HarnessError, OSError, KeyError, ValueError) as error:
        print(f"obs_demo: the demo could not run: {error}", file=sys.stderr)
        return 2


if __name__ == "__main__":
    sys.exit(main())
