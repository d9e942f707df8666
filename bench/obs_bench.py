"""What connected widgets cost in the real OBS Studio 30.2.3 (scripts/bench-obs.sh runs it).

One OBS per module on an Xvfb of its own (testhost/obs/obs_run.py), a 1920x1080 canvas at
30 fps, three 1920x1080 scripted widgets on the program scene, each drawing as obs-browser draws
a page (the widget's page texture, testhost/widget_source.h): its full-size texture every frame,
transparent while idle, so that the widgets placed but not connected cost what real browser
sources cost. In each OBS, each round has four windows of `--seconds` each, after a few seconds
of settling:
  - idle, placed: the widgets on the program, not connected, showing nothing;
  - idle, connected: the same widgets connected through the plugin's vendor;
  - alerts, connected: each widget plays a script of alerts (a 600x300 picture with its tone
    for ALERT_MS every PERIOD_MS, the three widgets staggered so that the queue keeps up),
    captured and played through the queue and the output sources; then the queue is let empty
    and the widgets are returned;
  - alerts, placed: the same scripts played by the placed widgets directly.
In each window: OBS's averageFrameRenderTime (GetStats, OBS's average over the last second)
sampled every second, and the CPU time the OBS process used. The ratios compare, phase by
phase, the medians of the connected windows to those of the placed ones in the same OBS. The
memory is the growth of the OBS process's resident set per widget connected, from one connected
widget to three at the first connection (so that what the first connection makes once, such as
llvmpipe's compiled shaders, is not counted per widget; it is printed beside): with llvmpipe the
GPU's surfaces are the process's own memory.

The module capturing with the alpha tiles is measured against the module capturing with the full
read-back: the two benchmark variants of the product module (module/forced_method.cpp), each
keeping its method whatever the renderer.

    python3 bench/obs_bench.py --obs .deps/obs-studio/bin/obs --module M --full-readback-module F
        --widget-plugin W --runs DIR [--seconds 30] [--rounds 2]

About four windows of `--seconds` plus half a minute per round and module.

Python's standard library only.
"""

from __future__ import annotations

import argparse
import os
import statistics
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "testhost", "obs"))
from obs_client import ObsClient  # noqa: E402
from obs_home import ObsPaths  # noqa: E402
from obs_run import ObsRun  # noqa: E402
import scenario as sc  # noqa: E402

CANVAS = (1920, 1080)
WIDGETS = ["Widget one", "Widget two", "Widget three"]
SETTLE_S = 5.0
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
GOALS = {"render": 1.05, "cpu": 1.10, "memory_mb": 10.0}

# The alert phase: widget i shows its picture and sounds its tone for ALERT_MS, every PERIOD_MS,
# starting i * PERIOD_MS / 3 into the script. A clip lasts about ALERT_MS plus the queue's
# default gap of 1.1 s, so the queue plays each alert soon after it came.
ALERT_MS = 2000
PERIOD_MS = 12000
ALERT_SIZE = (600, 300)
ALERT_LOOKS = [(60, 0xE04020, 440), (660, 0x20A0E0, 660), (1260, 0x40E060, 880)]  # x, rgb, hz


def cpu_seconds(pid: int) -> float:
    """User and system time of the whole process (all its threads), in seconds."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def resident_bytes(pid: int) -> int:
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    raise RuntimeError("no VmRSS")


def measure(client: ObsClient, pid: int, seconds: float) -> dict:
    """One window: the median of OBS's per-second render time, the CPU time per second of the
    window, the median resident set."""
    time.sleep(SETTLE_S)
    render, resident = [], []
    start_cpu, start = cpu_seconds(pid), time.monotonic()
    next_sample = start + 1.0
    while True:
        now = time.monotonic()
        if now >= start + seconds:
            break
        time.sleep(max(0.0, min(next_sample, start + seconds) - now))
        if time.monotonic() >= next_sample:
            next_sample += 1.0
            render.append(client.call("GetStats")["averageFrameRenderTime"])
            resident.append(resident_bytes(pid))
    elapsed = time.monotonic() - start
    return {"render_ms": statistics.median(render),
            "cpu": (cpu_seconds(pid) - start_cpu) / elapsed,
            "rss": statistics.median(resident)}


def place_widgets(client: ObsClient) -> None:
    client.call("SetCurrentSceneTransition", {"transitionName": "Cut"})
    client.call("CreateScene", {"sceneName": sc.ALERTS_SCENE})
    for i, name in enumerate(WIDGETS):
        client.call("CreateInput", {
            "sceneName": sc.ALERTS_SCENE, "inputName": name, "inputKind": "browser_source",
            "inputSettings": {"url": f"https://service{i}.example/widget", "width": CANVAS[0],
                              "height": CANVAS[1], "reroute_audio": True,
                              "tv_page_texture": True},
            "sceneItemEnabled": True})
    client.call("SetCurrentProgramScene", {"sceneName": sc.ALERTS_SCENE})


def connect(client: ObsClient, names: list[str]) -> None:
    for name in names:
        answer = client.tallyvane("Connect", {"sourceName": name})
        if answer != {"ok": True}:
            raise RuntimeError(f"connecting {name}: {answer}")
    connected = set(names)
    sc.wait_view(client, lambda v: all(s["connected"] and s["onScene"] for s in v["sources"]
                                       if s["sourceName"] in connected),
                 what="the widgets connected on the program")


def settled_resident(pid: int) -> float:
    """The median resident set over a few seconds, after settling."""
    time.sleep(SETTLE_S)
    samples = []
    for _ in range(5):
        samples.append(resident_bytes(pid))
        time.sleep(0.5)
    return statistics.median(samples)


def give_back(client: ObsClient) -> None:
    for source in sc.view(client)["sources"]:
        if source["connected"]:
            answer = client.tallyvane("Return", {"sourceUuid": source["sourceUuid"]})
            if answer != {"ok": True}:
                raise RuntimeError(f"returning {source['sourceName']}: {answer}")
    sc.wait_view(client, lambda v: not any(s["connected"] for s in v["sources"]),
                 what="no connected widget")


def alert_script(index: int, seconds: float) -> str:
    """Widget `index`'s alerts for a window of `seconds` and its settling, with some to spare."""
    x, rgb, hz = ALERT_LOOKS[index]
    y = (CANVAS[1] - ALERT_SIZE[1]) // 2
    end_ms = (SETTLE_S + seconds + 5.0) * 1000
    entries, start = [], index * PERIOD_MS // len(WIDGETS)
    while start < end_ms:
        entries.append(f"{start},{ALERT_MS},{x},{y},{ALERT_SIZE[0]},{ALERT_SIZE[1]},{rgb:06x},"
                       f"{hz:g},0.25;")
        start += PERIOD_MS
    return "".join(entries)


def set_scripts(client: ObsClient, scripts: list[str]) -> None:
    """Gives each widget its script, which starts at once (an empty one stops its alerts)."""
    for name, script in zip(WIDGETS, scripts):
        client.call("SetInputSettings", {"inputName": name, "inputSettings": {"tv_script": script}})


def measure_alerts(client: ObsClient, pid: int, seconds: float, connected: bool) -> dict:
    """One window of the alert phase; then the alerts stop and, when connected, the queue plays
    what it still holds."""
    set_scripts(client, [alert_script(i, seconds) for i in range(len(WIDGETS))])
    window = measure(client, pid, seconds)
    set_scripts(client, [""] * len(WIDGETS))
    if connected:
        time.sleep(0.5)  # the last frames captured reach the queue
        sc.wait_view(client, lambda v: not v["rows"], timeout=60, what="an empty queue")
    return window


def run_module(paths: ObsPaths, name: str, seconds: float, rounds: int) -> dict:
    """Windows of one OBS with `paths`'s module: idle placed and connected, then alerts
    connected and placed, round after round."""
    windows = {"placed": [], "connected": [], "placed_alerts": [], "connected_alerts": []}
    with ObsRun(paths, f"bench-{name}", canvas=CANVAS) as obs:
        obs.start()
        client = obs.client()
        place_widgets(client)
        pid = obs.process.pid

        def log(key: str) -> None:
            print(f"  {name}: {key:<16} {windows[key][-1]}", flush=True)

        for r in range(rounds):
            windows["placed"].append(measure(client, pid, seconds))
            log("placed")
            if r == 0:
                connect(client, WIDGETS[:1])
                windows["one_connected_rss"] = settled_resident(pid)
            connect(client, [n for n in WIDGETS if r > 0 or n != WIDGETS[0]])
            windows["connected"].append(measure(client, pid, seconds))
            log("connected")
            windows["connected_alerts"].append(measure_alerts(client, pid, seconds, True))
            log("connected_alerts")
            give_back(client)
            windows["placed_alerts"].append(measure_alerts(client, pid, seconds, False))
            log("placed_alerts")
        if obs.stop() != 0:
            raise RuntimeError(f"OBS with the {name} module did not exit cleanly")
    return windows


def ratio(windows: dict, key: str, phase: str = "") -> tuple[float, float, float]:
    connected = statistics.median(w[key] for w in windows["connected" + phase])
    placed = statistics.median(w[key] for w in windows["placed" + phase])
    return connected / placed, connected, placed


def report(results: dict[str, dict], rounds: int) -> bool:
    met = True
    tiles, full = results["alpha tiles"], results["full read-back"]
    for phase, widgets in (("", "3 idle widgets"), ("_alerts", "3 widgets in alerts")):
        for key, what, unit, goal in (("render_ms", "OBS render time", "ms", GOALS["render"]),
                                      ("cpu", "OBS CPU time", "s/s", GOALS["cpu"])):
            r, c, p = ratio(tiles, key, phase)
            rf, cf, pf = ratio(full, key, phase)
            ok = r <= goal
            met &= ok
            label = f"{what}, {widgets} connected / placed"
            print(f"ratio {label:<58} {r:.2f}x ({c:.2f} vs {p:.2f} {unit}, medians of {rounds}; "
                  f"goal at most {goal:.2f}x: {'met' if ok else 'NOT met'})")
            print(f"      {'full read-back':<58} {rf:.2f}x ({cf:.2f} vs {pf:.2f} {unit})")

    def per_widget(windows: dict) -> float:
        three, one = windows["connected"][0]["rss"], windows["one_connected_rss"]
        return (three - one) / (len(WIDGETS) - 1) / 1e6

    def first_time(windows: dict) -> float:
        return (windows["one_connected_rss"] - windows["placed"][0]["rss"]) / 1e6 - per_widget(windows)

    mb, mbf = per_widget(tiles), per_widget(full)
    ok = mb <= GOALS["memory_mb"]
    met &= ok
    print(f"size  {'memory per idle connected 1080p widget':<58} {mb:.1f} MB (full read-back "
          f"{mbf:.1f} MB; goal at most {GOALS['memory_mb']:.0f} MB: {'met' if ok else 'NOT met'})")
    print(f"      {'made once, at the first connection':<58} {first_time(tiles):.1f} MB (full "
          f"read-back {first_time(full):.1f} MB)")
    return met


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--obs", required=True)
    parser.add_argument("--module", required=True, help="the module forced to the alpha tiles")
    parser.add_argument("--full-readback-module", required=True)
    parser.add_argument("--widget-plugin", required=True)
    parser.add_argument("--runs", required=True, help="folder for the OBS runs")
    parser.add_argument("--seconds", type=float, default=30.0, help="length of a window")
    parser.add_argument("--rounds", type=int, default=2, help="rounds of the four windows per OBS")
    args = parser.parse_args()

    results = {}
    for name, module in (("alpha tiles", args.module),
                         ("full read-back", args.full_readback_module)):
        paths = ObsPaths(obs=args.obs, runs=args.runs,
                         plugins={"tallyvane": module, "tallyvane_test_widget": args.widget_plugin})
        print(f"== {name}: {module}", flush=True)
        results[name] = run_module(paths, name.replace(" ", "-"), args.seconds, args.rounds)
    report(results, args.rounds)
    return 0


if __name__ == "__main__":
    sys.exit(main())
