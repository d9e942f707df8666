"""A stream's worth of alerts in the real OBS Studio, judged from outside the plugin.

OBS runs headless (testhost/obs) on a 1920x1080 canvas at 30 fps, recording the program at
480x270. Three scripted widgets of three sizes (one 1080p) stand on the program scene, the third
inside a nested scene that is taken off the program now and then; all three are connected. Each
widget plays a script of alerts made from a seed: bursts of 3 to 6 overlapping alerts and
single ones, 0.3 to 6 s long. Midway the gap is changed through the vendor, and automatic mode is
switched off for a while and on again.

Judged at the end, one summary line each (exit status 1 when any fails):
  - order:     the program's recording shows every alert exactly once, whole (as long as it was
               played, within a slack), one at a time, in the order the alerts began; an alert
               whose scene went off the program while it showed pauses and shows the rest when
               the scene is back, so its two pieces, one on each side of that time, add up;
  - off air:   in the view sampled 4 times a second, no clip starts while its source's output
               has been off the program since the sample before, and none that is shown when
               its output goes off ends before the output is back (it pauses);
  - memory:    OBS's resident memory grows by at most 20 MB after the first two minutes;
  - files:     OBS holds no more file descriptors at the end than after the first two minutes;
  - drained:   the queue folder holds no clip or marker file and the view's cache is 0 MiB once
               the last alert has played;
  - lag:       no work that builds up: OBS's CPU time per rendered frame in the second half of
               the run at most 10 % above the first. OBS's own late and skipped frames
               (GetStats) in each half are printed beside it with the machine's load average:
               on a shared machine they follow the other load as much as OBS's.
  - sanitizer: with --tsan, no ThreadSanitizer report about the module's own code: a race,
               lock cycle or leaked thread whose access, lock or creation is in the module.

Writes into the output folder: obs-output.txt (what OBS wrote, its log and any sanitizer
reports), samples.csv (every 10 s: memory, descriptors, queue length,
cache), alerts.csv (each alert's widget, start and length), and hands both to the chart tool for
soak.png.

    python3 tools/soak/soak.py --minutes 20 --out build/soak/run \\
        --module M.so --widget-plugin W.so --chart CHART [--preload LIB] [--tsan]
"""

from __future__ import annotations

import argparse
import csv
import dataclasses
import os
import random
import re
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "testhost", "obs"))
from obs_home import ObsPaths  # noqa: E402
from obs_run import ObsRun  # noqa: E402

CANVAS = (1920, 1080)
OUTPUT = (480, 270)  # the recording: a quarter of the canvas each way
FPS = 30
MAIN_SCENE = "Stream"
CORNER_SCENE = "Corner"  # holds the third widget; an item of the main scene
SEED = 20261217

# A widget's alerts stay apart by more than the largest gap choice, so each is a clip of its
# own whatever the gap; alerts of different widgets begin at least this far apart, so the order
# they began in is the queue's order.
SAME_WIDGET_SEPARATION_S = 4.5
START_SPACING_S = 0.4
SLACK_S = 0.35  # a loaded 2-core machine lags a few frames; the encoder blurs edges
TSAN_SLACK_S = 1.0
# How far from the recording's time of a scene toggle the program shows the change: the encoder
# buffers a few frames, more when OBS lags.
PAUSE_SLACK_S = 1.0
GAP_CHANGED_MS = 2000
MEMORY_GOAL_MB = 20.0
WORK_BUILD_UP = 0.10  # the most OBS's CPU time per frame may grow from one half to the next
WARM_UP_S = 120.0
# Memory and descriptors are judged against the median of the 30 s after the warm-up, so a
# run must last at least that long.
BASELINE_S = 30.0
MIN_MINUTES = (WARM_UP_S + BASELINE_S) / 60.0
SAMPLE_EVERY_S = 10.0


@dataclasses.dataclass
class Widget:
    name: str
    width: int
    height: int
    at: tuple[int, int]  # its place on the canvas
    rect: tuple[int, int, int, int]  # its alerts' rectangle, in its own pixels
    rgb: int
    hz: float

    def spot(self) -> tuple[int, int]:
        """A canvas point inside the rectangle, above the stamp in its bottom quarter."""
        x, y, w, h = self.rect
        return self.at[0] + x + w // 2, self.at[1] + y + h // 3


WIDGETS = [
    Widget("Nightjar alerts", 1920, 1080, (0, 0), (120, 120, 480, 270), 0xFF0000, 440),
    Widget("Kestrel alerts", 800, 600, (1060, 60), (40, 40, 320, 180), 0x0000FF, 880),
    Widget("Plover alerts", 640, 360, (1200, 680), (40, 40, 240, 140), 0x00C000, 1250),
]
TOGGLED = 2  # the widget whose scene goes off the program now and then


@dataclasses.dataclass
class Alert:
    start_s: float  # from the scripts' start
    widget: int
    length_s: float


def plan(minutes: float, seed: int) -> list[Alert]:
    """The alerts of the run, by start. Bursts and singles follow each other with room for the
    queue to play what came, so the run ends with an empty queue."""
    rng = random.Random(seed)
    alerts: list[Alert] = []
    free_at = [0.0] * len(WIDGETS)
    t = 6.0
    last_start = minutes * 60.0 - 45.0
    while t < last_start:
        count = rng.randint(3, 6) if rng.random() < 0.5 else 1
        burst: list[Alert] = []
        for i in range(count):
            widget = rng.randrange(len(WIDGETS))
            start = max(t + i * START_SPACING_S, free_at[widget])
            while any(abs(start - a.start_s) < START_SPACING_S for a in alerts + burst):
                start += START_SPACING_S
            length = round(rng.uniform(0.3, 6.0), 1)
            burst.append(Alert(round(start, 2), widget, length))
            free_at[widget] = start + length + SAME_WIDGET_SEPARATION_S
        alerts.extend(burst)
        played = sum(a.length_s + 0.6 for a in burst)
        t = max(a.start_s for a in burst) + played + rng.uniform(2.0, 8.0)
    return sorted(alerts, key=lambda a: a.start_s)


def script(widget: Widget, alerts: list[Alert]) -> str:
    x, y, w, h = widget.rect
    return "".join(f"{int(a.start_s * 1000)},{int(a.length_s * 1000)},{x},{y},{w},{h},"
                   f"{widget.rgb:06x},{widget.hz:g},0.2;" for a in alerts)


# --- OBS ---------------------------------------------------------------------------------------

def vendor(client, request: str, data: dict | None = None) -> dict:
    answer = client.tallyvane(request, data)
    if answer.get("ok") is not True:
        raise RuntimeError(f"the plugin refused {request}: {answer}")
    return answer


def set_up(client) -> int:
    """The scenes and widgets, connected; returns the main scene's item id of the corner scene."""
    client.call("SetCurrentSceneTransition", {"transitionName": "Cut"})
    client.call("CreateScene", {"sceneName": MAIN_SCENE})
    client.call("CreateScene", {"sceneName": CORNER_SCENE})
    for i, w in enumerate(WIDGETS):
        scene = CORNER_SCENE if i == TOGGLED else MAIN_SCENE
        created = client.call("CreateInput", {
            "sceneName": scene, "inputName": w.name, "inputKind": "browser_source",
            "inputSettings": {"url": f"https://{w.name.split()[0].lower()}.example/widget",
                              "width": w.width, "height": w.height, "reroute_audio": True,
                              "tv_script": ""},
            "sceneItemEnabled": True})
        client.call("SetSceneItemTransform", {
            "sceneName": scene, "sceneItemId": created["sceneItemId"],
            "sceneItemTransform": {"positionX": float(w.at[0]), "positionY": float(w.at[1])}})
    corner = client.call("CreateSceneItem", {"sceneName": MAIN_SCENE,
                                             "sourceName": CORNER_SCENE})["sceneItemId"]
    client.call("SetCurrentProgramScene", {"sceneName": MAIN_SCENE})
    for w in WIDGETS:
        vendor(client, "Connect", {"sourceName": w.name})
    return corner


@dataclasses.dataclass
class Half:
    """One half of the run, from GetStats and /proc at its two ends."""
    frames: int       # rendered
    late: int         # rendered late or skipped by the output
    cpu_s: float      # OBS's CPU time
    load: float       # the machine's 1-minute load average at its end

    @property
    def late_percent(self) -> float:
        return 100.0 * self.late / max(1, self.frames)

    @property
    def cpu_ms_per_frame(self) -> float:
        return 1000.0 * self.cpu_s / max(1, self.frames)


def judge_lag(first: Half, second: Half) -> tuple[bool, str]:
    ok = second.cpu_ms_per_frame <= first.cpu_ms_per_frame * (1.0 + WORK_BUILD_UP)
    return ok, (f"OBS's CPU per rendered frame {first.cpu_ms_per_frame:.1f} ms in the first half,"
                f" {second.cpu_ms_per_frame:.1f} ms in the second (goal: at most "
                f"{WORK_BUILD_UP * 100:.0f} % more); frames late or skipped "
                f"{first.late_percent:.1f} % then {second.late_percent:.1f} %, the machine's load "
                f"average {first.load:.1f} then {second.load:.1f}")


def obs_cpu_s(pid: int) -> float:
    """User and system time of the process, s."""
    with open(f"/proc/{pid}/stat", encoding="ascii") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def load_average() -> float:
    with open("/proc/loadavg", encoding="ascii") as f:
        return float(f.read().split()[0])


def resident_mb(pid: int) -> float:
    with open(f"/proc/{pid}/status", encoding="ascii") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    return 0.0


def descriptors(pid: int) -> int:
    return len(os.listdir(f"/proc/{pid}/fd"))


def queue_files(data_home: str) -> list[str]:
    """Clip files and markers in every queue folder of the run."""
    root = os.path.join(data_home, "Tallyvane", "queue")
    found = []
    for folder, _, files in os.walk(root):
        found += [os.path.join(folder, f) for f in files if f.endswith((".tvq", ".playing"))]
    return found


@dataclasses.dataclass
class Sample:
    t_s: float
    memory_mb: float
    fds: int
    rows: int
    cache_mib: float


class OffAir:
    """Clips that start, or end, while their output is off the program, from the views sampled
    one after another. A clip shown when its output goes off stays the one shown, paused, until
    the output is back; one that starts between two samples may meet its output going off
    between them, so a start counts as off air only when the output was off at both."""

    def __init__(self):
        self.plays: list[str] = []
        self.paused: dict[int, str] = {}  # shown while their output is off: id -> source
        self.before: tuple[set, set] = (set(), set())  # the last view's playing ids, sources off

    def see(self, view: dict, now: float) -> None:
        off = {s["sourceUuid"] for s in view["sources"] if not s["onScene"]}
        rows = {row["id"]: row for row in view["rows"]}
        playing = {i for i, row in rows.items() if row["playing"]}
        was_playing, was_off = self.before
        for i in sorted(playing - was_playing):
            source = rows[i]["sourceUuid"]
            if source in off and source in was_off:
                self.plays.append(f"{now:.1f} s: clip {i} started off air")
        for i, source in list(self.paused.items()):
            if source not in off:
                del self.paused[i]  # back on air
            elif i not in rows:
                self.plays.append(f"{now:.1f} s: clip {i} ended off air")
                del self.paused[i]
        for i in playing:
            if rows[i]["sourceUuid"] in off:
                self.paused[i] = rows[i]["sourceUuid"]
        self.before = (playing, off)


class Watch:
    """What the run sees from outside while it goes: the view 4 times a second (a clip playing
    while its output is off the program is noted), resources every 10 s."""

    def __init__(self, obs: ObsRun, client):
        self.obs, self.client = obs, client
        self.t0 = time.monotonic()
        self.samples: list[Sample] = []
        self.off_air = OffAir()
        self.next_sample = 0.0
        self.view: dict = {}

    def now(self) -> float:
        return time.monotonic() - self.t0

    def look(self) -> None:
        answer = self.client.tallyvane("GetView")
        if answer.get("ok") is not True:
            raise RuntimeError(f"GetView refused: {answer}")
        self.view = answer["view"]
        self.off_air.see(self.view, self.now())
        if self.now() >= self.next_sample:
            self.sample()

    def sample(self) -> None:
        pid = self.obs.process.pid
        self.samples.append(Sample(round(self.now(), 1), resident_mb(pid), descriptors(pid),
                                   len(self.view.get("rows", [])),
                                   float(self.view.get("cacheMiB", 0))))
        self.next_sample = self.now() + SAMPLE_EVERY_S

    def idle(self, seconds: float) -> None:
        end = self.now() + seconds
        while self.now() < end:
            self.look()
            time.sleep(0.25)


# --- judging the recording ---------------------------------------------------------------------

@dataclasses.dataclass
class Showing:
    widget: int
    first: int  # frame indexes
    last: int
    paused: int = 0  # frames between the pieces of an alert shown in two

    @property
    def length_s(self) -> float:
        return (self.last - self.first + 1 - self.paused) / FPS


def join_paused(shown: list[Showing], off_windows: list[tuple[float, float]]) -> list[Showing]:
    """Joins the two pieces of an alert that paused while its scene was off the program: two
    showings of one widget in a row, the first ending at most PAUSE_SLACK_S from an off window's
    start (the recording's times, s) and the second beginning at most PAUSE_SLACK_S from its
    end."""
    joined: list[Showing] = []
    for s in shown:
        if joined:
            a = joined[-1]
            for start, end in off_windows:
                if (a.widget == s.widget and abs((a.last + 1) / FPS - start) <= PAUSE_SLACK_S
                        and abs(s.first / FPS - end) <= PAUSE_SLACK_S):
                    joined[-1] = Showing(a.widget, a.first, s.last,
                                         a.paused + s.first - a.last - 1)
                    break
            else:
                joined.append(s)
            continue
        joined.append(s)
    return joined


def showings(path: str) -> list[Showing]:
    """Each widget's stretches of frames showing its colour at its spot, all widgets by start.
    The frames are scaled down to an eighth of the canvas and read one at a time."""
    scale = 8
    width, height = CANVAS[0] // scale, CANVAS[1] // scale
    spots = [((w.spot()[1] // scale) * width + w.spot()[0] // scale) * 3 for w in WIDGETS]
    wants = [((w.rgb >> 16) & 255, (w.rgb >> 8) & 255, w.rgb & 255) for w in WIDGETS]
    ffmpeg = subprocess.Popen(
        ["ffmpeg", "-v", "error", "-i", path, "-map", "0:v:0",
         "-vf", f"scale={width}:{height}:flags=neighbor", "-fps_mode", "passthrough",
         "-f", "rawvideo", "-pix_fmt", "rgb24", "-"], stdout=subprocess.PIPE)
    size = width * height * 3
    found: list[Showing] = []
    open_ = [None] * len(WIDGETS)
    index = 0
    while True:
        frame = ffmpeg.stdout.read(size)
        if len(frame) < size:
            break
        for w, (spot, want) in enumerate(zip(spots, wants)):
            on = all(abs(frame[spot + k] - want[k]) <= 70 for k in range(3))
            if on and open_[w] is None:
                open_[w] = Showing(w, index, index)
                found.append(open_[w])
            elif on:
                open_[w].last = index
            else:
                open_[w] = None
        index += 1
    if ffmpeg.wait() != 0:
        raise RuntimeError(f"ffmpeg could not decode {path}")
    return sorted(found, key=lambda s: s.first)


def judge_order(alerts: list[Alert], shown: list[Showing], slack: float,
                off_windows: list[tuple[float, float]] = ()) -> tuple[bool, str]:
    shown = join_paused(shown, list(off_windows))
    overlaps = [(a, b) for a, b in zip(shown, shown[1:]) if b.first <= a.last]
    if overlaps:
        a, b = overlaps[0]
        return False, (f"{len(overlaps)} times two alerts at once, first at "
                       f"{b.first / FPS:.1f} s ({WIDGETS[a.widget].name}, "
                       f"{WIDGETS[b.widget].name})")
    for i, (alert, showing) in enumerate(zip(alerts, shown)):
        if showing.widget != alert.widget:
            return False, (f"alert {i + 1} of {len(alerts)} ({WIDGETS[alert.widget].name}) "
                           f"came as {WIDGETS[showing.widget].name}'s at "
                           f"{showing.first / FPS:.1f} s")
        if abs(showing.length_s - alert.length_s) > slack:
            return False, (f"alert {i + 1} of {len(alerts)} ({WIDGETS[alert.widget].name}, "
                           f"{alert.length_s:.1f} s) showed {showing.length_s:.2f} s at "
                           f"{showing.first / FPS:.1f} s")
    if len(shown) != len(alerts):
        return False, f"{len(alerts)} alerts, {len(shown)} showings"
    return True, f"{len(alerts)} alerts, each once, whole, one at a time, in order"


# --- the run ------------------------------------------------------------------------------------

# Frames of the sanitizer and of the C and C++ runtimes: an access or a lock taken there is the
# caller's, so a report's stack is read from the first frame outside them.
RUNTIME_FRAME = re.compile(r"libtsan\.so|libsanitizer|libstdc\+\+\.so|libc\.so|ld-linux"
                           r"|/usr/include/c\+\+/|\boperator (new|delete)\b|\b(memcpy|memmove|"
                           r"memset|free|malloc|calloc|realloc|pthread_\w+)\b")
MODULE_FRAME = re.compile(r"\(tallyvane\.so\+0x")
# The stacks that say who raced or locked: the two accesses of a data race, the acquisitions of
# a lock-order cycle, the creation of a leaked thread. (Where the memory was allocated, and where
# a thread or mutex was created, only say whose it is.)
ACT_HEADING = re.compile(r"^  (?:(?:Previous )?(?:[Aa]tomic )?(?:[Rr]ead|[Ww]rite) of size"
                         r"|Mutex M\d+ acquired here)")
LEAKED_THREAD_HEADING = re.compile(r"^  Thread T\d+ .*created by")


def recorded_s(client) -> float:
    """How far OBS's recording has got, s."""
    return client.call("GetRecordStatus")["outputDuration"] / 1000.0


def tsan_reports(output: str) -> list[str]:
    """ThreadSanitizer's reports about the module's own code: those where one of the racing
    accesses, one of the cycle's lock acquisitions or a leaked thread's creation happens in the
    module, at the first frame outside the sanitizer and the C and C++ runtimes.

    OBS, libobs, Qt, obs-websocket and Mesa are not instrumented: their own locks and atomics are
    invisible to the sanitizer, so it reports their hand-offs (a Qt event posted from a thread of
    the module and freed on OBS's user-interface thread, an obs-websocket event copied on its
    thread) as races. Those reports name the module only as a caller further down the stack and
    are not this run's to judge."""
    reports = re.findall(r"(?ms)^WARNING: ThreadSanitizer.*?^SUMMARY: ThreadSanitizer[^\n]*",
                         output)
    return [r for r in reports if module_acts(r)]


def module_acts(report: str) -> bool:
    """Whether a stack under an act heading of `report` starts, past the runtimes, in the
    module."""
    leak = "ThreadSanitizer: thread leak" in report.splitlines()[0]
    acting = False  # within the stack under an act heading, before its first own frame
    for line in report.splitlines():
        if ACT_HEADING.match(line) or (leak and LEAKED_THREAD_HEADING.match(line)):
            acting = True
        elif acting and re.match(r"^\s+#\d+ ", line):
            if RUNTIME_FRAME.search(line):
                continue
            if MODULE_FRAME.search(line):
                return True
            acting = False
        elif not line.strip():
            acting = False
    return False


def write_csv(path: str, header: list[str], rows) -> None:
    with open(path, "w", newline="", encoding="utf-8") as f:
        writer = csv.writer(f, lineterminator="\n")
        writer.writerow(header)
        writer.writerows(rows)


def run(args) -> int:
    os.makedirs(args.out, exist_ok=True)
    paths = ObsPaths(obs=args.obs, plugins={"tallyvane": args.module,
                                            "tallyvane_test_widget": args.widget_plugin},
                     runs=os.path.join(args.out, "runs"), preload=args.preload,
                     install_script=None)
    alerts = plan(args.minutes, SEED)
    toggles = [t for t in range(90, int(args.minutes * 60) - 60, 150)]
    gap_at = args.minutes * 60 / 3
    manual_at = args.minutes * 60 / 2
    print(f"soak: {args.minutes:g} min, {len(alerts)} alerts, seed {SEED}", flush=True)

    results: list[tuple[str, bool, str]] = []
    with ObsRun(paths, "soak", canvas=CANVAS, output=OUTPUT,
                extra_env=args.extra_env) as obs:
        obs.start()
        client = obs.client(events=0)
        corner = set_up(client)
        client.call("StartRecord")
        time.sleep(2.0)  # the encoder's start makes OBS render late for a moment
        watch = Watch(obs, client)
        for i, w in enumerate(WIDGETS):
            mine = [a for a in alerts if a.widget == i]
            client.call("SetInputSettings", {"inputName": w.name,
                                             "inputSettings": {"tv_script": script(w, mine)}})
        stats_start = (client.call("GetStats"), obs_cpu_s(obs.process.pid), load_average())
        end = alerts[-1].start_s + alerts[-1].length_s + 5.0 if alerts else 10.0
        stats_middle = None
        pending_toggles = list(toggles)
        gap_done = manual_done = False
        off_until = back_on = None
        off_windows: list[tuple[float, float]] = []  # in the recording's time, s
        while watch.now() < end or watch.view.get("rows"):
            if watch.now() > end + 180:
                results.append(("drained", False, f"{len(watch.view['rows'])} clips still "
                                                  "waiting 180 s after the last alert"))
                break
            now = watch.now()
            if pending_toggles and now >= pending_toggles[0]:
                pending_toggles.pop(0)
                client.call("SetSceneItemEnabled", {"sceneName": MAIN_SCENE,
                                                    "sceneItemId": corner,
                                                    "sceneItemEnabled": False})
                off_windows.append((recorded_s(client), 0.0))
                off_until = now + 12.0
            if off_until is not None and now >= off_until:
                client.call("SetSceneItemEnabled", {"sceneName": MAIN_SCENE,
                                                    "sceneItemId": corner,
                                                    "sceneItemEnabled": True})
                off_windows[-1] = (off_windows[-1][0], recorded_s(client))
                off_until = None
            if stats_middle is None and now >= end / 2:
                stats_middle = (client.call("GetStats"), obs_cpu_s(obs.process.pid),
                                load_average())
            if not gap_done and now >= gap_at:
                vendor(client, "SetGap", {"gapMs": GAP_CHANGED_MS})
                gap_done = True
            if not manual_done and now >= manual_at:
                vendor(client, "SetAutomatic", {"automatic": False})
                back_on = now + 10.0
                manual_done = True
            if back_on is not None and now >= back_on:
                vendor(client, "SetAutomatic", {"automatic": True})
                back_on = None
            watch.look()
            time.sleep(0.25)
        watch.idle(5.0)
        watch.sample()
        stats_end = (client.call("GetStats"), obs_cpu_s(obs.process.pid), load_average())
        leftover = queue_files(obs.data_home)
        path = client.call("StopRecord", timeout=60)["outputPath"]
        code = obs.stop()
        output = obs.output()
        with open(os.path.join(args.out, "obs-output.txt"), "w", encoding="utf-8") as f:
            f.write(output)  # OBS's log and, under --tsan, every sanitizer report
        shown = showings(path)  # before the run's folder goes

    # The judgements.
    ok, text = judge_order(alerts, shown, args.slack, off_windows)
    results.append(("order", ok, text))
    plays = watch.off_air.plays
    results.append(("off air", not plays,
                    "no clip started or ended while its output was off the program" if not
                    plays else f"{len(plays)} times: {plays[:5]}"))
    base = [s for s in watch.samples if WARM_UP_S <= s.t_s < WARM_UP_S + BASELINE_S]
    last = watch.samples[-1]
    if base:
        memory0 = statistics.median(s.memory_mb for s in base)
        fds0 = min(s.fds for s in base)
        growth = last.memory_mb - memory0
        results.append(("memory", growth <= MEMORY_GOAL_MB,
                        f"{memory0:.1f} MB after {WARM_UP_S:.0f} s, {last.memory_mb:.1f} MB at "
                        f"the end: {growth:+.1f} MB (goal at most {MEMORY_GOAL_MB:.0f})"))
        results.append(("files", last.fds <= fds0,
                        f"{fds0} descriptors after {WARM_UP_S:.0f} s, {last.fds} at the end "
                        "(goal: none more)"))
    else:
        results.append(("memory", False, "the run was shorter than the warm-up"))
    results.append(("drained", not leftover and last.cache_mib == 0,
                    f"{len(leftover)} clip or marker files, cache {last.cache_mib:g} MiB at the end"))
    # Lag: OBS on a software renderer renders late under three 1080p captures and an encoder,
    # the more so the busier the machine; what must not happen is work that builds up.
    halves = []
    for (a, cpu_a, _), (b, cpu_b, load_b) in ((stats_start, stats_middle or stats_start),
                                              (stats_middle or stats_start, stats_end)):
        halves.append(Half(
            frames=b["renderTotalFrames"] - a["renderTotalFrames"],
            late=sum(b[f"{k}SkippedFrames"] - a[f"{k}SkippedFrames"] for k in ("render", "output")),
            cpu_s=cpu_b - cpu_a, load=load_b))
    ok, text = judge_lag(*halves)
    results.append(("lag", ok, text))
    results.append(("exit", code == 0, f"OBS exited with {code}"))
    if args.tsan:
        reports = tsan_reports(output)
        results.append(("sanitizer", not reports,
                        f"{len(reports)} ThreadSanitizer reports through the module"
                        + (f"; the first:\n{reports[0][:3000]}" if reports else "")))

    write_csv(os.path.join(args.out, "samples.csv"),
              ["t_s", "memory_mb", "fds", "rows", "cache_mib"],
              [(s.t_s, f"{s.memory_mb:.1f}", s.fds, s.rows, s.cache_mib) for s in watch.samples])
    write_csv(os.path.join(args.out, "alerts.csv"), ["start_s", "widget", "length_s"],
              [(a.start_s, a.widget, a.length_s) for a in alerts])
    picture = os.path.join(args.out, "soak.png")
    if args.chart:
        drawn = subprocess.run([args.chart, os.path.join(args.out, "samples.csv"),
                                os.path.join(args.out, "alerts.csv"), picture])
        results.append(("picture", drawn.returncode == 0,
                        picture if drawn.returncode == 0 else "the chart tool failed"))

    failed = 0
    for name, ok, text in results:
        print(f"{name}: {'ok' if ok else 'FAILED'}: {text}", flush=True)
        failed += not ok
    return 1 if failed else 0


def minutes_error(minutes: float) -> str | None:
    """Why a run of `minutes` cannot be judged, or None when it can."""
    if not minutes >= MIN_MINUTES:  # NaN too
        return (f"a soak must last at least {MIN_MINUTES:g} minutes: memory and descriptors are "
                f"judged against the {BASELINE_S:.0f} s after a {WARM_UP_S / 60:g}-minute "
                f"warm-up (asked for {minutes:g})")
    return None


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--minutes", type=float, default=20.0)
    parser.add_argument("--out")
    parser.add_argument("--obs")
    parser.add_argument("--module")
    parser.add_argument("--widget-plugin")
    parser.add_argument("--chart")
    parser.add_argument("--preload", action="append", default=[])
    parser.add_argument("--tsan", action="store_true")
    parser.add_argument("--check-only", action="store_true",
                        help="check the arguments and exit, before anything is built or run")
    args = parser.parse_args()
    error = minutes_error(args.minutes)
    if error:
        parser.error(error)
    if args.check_only:
        return 0
    missing = [f"--{n.replace('_', '-')}" for n in ("out", "obs", "module", "widget_plugin")
               if not getattr(args, n)]
    if missing:
        parser.error(f"the following arguments are required: {', '.join(missing)}")
    for name in ("out", "obs", "module", "widget_plugin", "chart"):
        if getattr(args, name):
            setattr(args, name, os.path.abspath(getattr(args, name)))
    args.extra_env = {}
    args.slack = SLACK_S
    if args.tsan:
        # OBS and libobs are not instrumented: reports about them alone are not ours to judge,
        # and the run must go on to its end.
        # Its exit status stays OBS's own: the reports are judged apart. OBS renders most frames
        # late under the instrumented module, and its recording drops them: lengths are judged
        # more loosely.
        args.extra_env["TSAN_OPTIONS"] = ("halt_on_error=0:exitcode=0:report_signal_unsafe=0:"
                                          "history_size=4:second_deadlock_stack=1")
        args.slack = TSAN_SLACK_S
    return run(args)


if __name__ == "__main__":
    sys.exit(main())
