"""The soak's sanitizer judgement, fed reports shaped as ThreadSanitizer writes them."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from soak import FPS, Alert, Half, OffAir, Showing, judge_lag, judge_order, minutes_error, tsan_reports  # noqa: E402,E501

SOAK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "soak.py")

RUNTIME_NEW = "#0 operator new(unsigned long) tsan_new_delete.cpp:64 (libtsan.so+0x87323)"
RUNTIME_DELETE = "#0 operator delete(void*) tsan_new_delete.cpp:126 (libtsan.so+0x868bd)"
MEMCPY = "#0 memcpy sanitizer_common_interceptors.inc:827 (libtsan.so+0x5dda6)"
LOCK = "#0 pthread_mutex_lock sanitizer_common_interceptors.inc:4324 (libtsan.so+0x558e1)"
CREATE = "#0 pthread_create tsan_interceptors_posix.cpp:1001 (libtsan.so+0x5e686)"
MODULE = "<null> <null> (tallyvane.so+0x{:x})"
QT = "QMetaCallEvent::~QMetaCallEvent() <null> (libQt6Core.so.6+0x15e7b9)"


def report(kind: str, *sections: tuple[str, list[str]]) -> str:
    lines = ["==================", f"WARNING: ThreadSanitizer: {kind} (pid=10)"]
    for heading, frames in sections:
        lines.append(f"  {heading}")
        lines += [f"    {f}" if f.startswith("#") else f"    #{i} {f}"
                  for i, f in enumerate(frames)]
        lines.append("")
    lines.append(f"SUMMARY: ThreadSanitizer: {kind} somewhere")
    return "\n".join(lines)


def frames(*tail: str, top: str | None = None) -> list[str]:
    """A stack: an optional runtime frame on top, then `tail` numbered after it."""
    out = [top] if top else []
    return out + [f"#{len(out) + i} {f}" for i, f in enumerate(tail)]


class SanitizerJudgement(unittest.TestCase):
    def test_reports_are_the_modules_when_it_acts_first(self):
        cases = [
            ("a Qt event made on a module thread, freed on the UI thread: Qt's hand-off",
             report("data race",
                    ("Write of size 8 at 0x1 by main thread:", frames(QT, top=RUNTIME_DELETE)),
                    ("Previous write of size 8 at 0x1 by thread T14:",
                     frames("QMetaType::create(void const*) (libQt6Core.so.6+0x13af91)",
                            MODULE.format(0x14230), top=RUNTIME_NEW)),
                    ("Thread T14 (tid=2, running) created by main thread at:",
                     frames(MODULE.format(0xf766), top=CREATE))),
             False),
            ("the module reads what a module thread allocated",
             report("data race",
                    ("Read of size 8 at 0x2 by main thread:",
                     frames(MODULE.format(0x1094e), "OBSApp::qt_static_metacall (obs+0xa46f6)")),
                    ("Previous write of size 8 at 0x2 by thread T16:",
                     frames(MODULE.format(0xfb46), "(obs-websocket.so+0x4bf2e)",
                            top=RUNTIME_NEW))),
             True),
            ("the module copies through memcpy",
             report("data race",
                    ("Read of size 8 at 0x3 by thread T2:", frames(MODULE.format(0x100), top=MEMCPY)),
                    ("Previous write of size 8 at 0x3 by main thread:",
                     frames("obs_source_update obs-source.c:10 (libobs.so.30+0x1)"))),
             True),
            ("an atomic write in the module against a plain read in libobs",
             report("data race",
                    ("Atomic write of size 4 at 0x4 by thread T3:", frames(MODULE.format(0x200))),
                    ("Previous read of size 4 at 0x4 by main thread:",
                     frames("obs_source_release obs-source.c:20 (libobs.so.30+0x2)"))),
             True),
            ("obs-websocket copies an event the module emitted",
             report("data race",
                    ("Read of size 8 at 0x5 by thread T20:", frames("(obs-websocket.so+0xaaa46)",
                                                                    top=MEMCPY)),
                    ("Previous write of size 8 at 0x5 by main thread:",
                     frames("(obs-websocket.so+0xab293)", MODULE.format(0x300), top=RUNTIME_NEW))),
             False),
            ("a lock cycle of libobs's own locks, the module further down",
             report("lock-order-inversion (potential deadlock)",
                    ("Mutex M2 acquired here while holding mutex M1 in thread T16:",
                     frames("signal_handler_signal signal.c:310 (libobs.so.30+0x98ec7)", top=LOCK)),
                    ("Mutex M1 acquired here while holding mutex M2 in main thread:",
                     frames("full_lock obs-scene.c:196 (libobs.so.30+0x5cc2d)",
                            MODULE.format(0x400), top=LOCK))),
             False),
            ("a lock cycle with a lock the module takes",
             report("lock-order-inversion (potential deadlock)",
                    ("Mutex M2 acquired here while holding mutex M1 in thread T5:",
                     frames(MODULE.format(0x500), top=LOCK)),
                    ("Mutex M1 acquired here while holding mutex M2 in main thread:",
                     frames("full_lock obs-scene.c:196 (libobs.so.30+0x5cc2d)", top=LOCK))),
             True),
            ("a thread the module started and never joined",
             report("thread leak",
                    ("Thread T14 (tid=2, finished) created by main thread at:",
                     frames("std::thread::_M_start_thread (libstdc++.so.6+0xd4578)",
                            MODULE.format(0xf766), top=CREATE))),
             True),
            ("a thread libobs started and never joined",
             report("thread leak",
                    ("Thread T31 (tid=3, finished) created by thread T6 at:",
                     frames("obs_output_end_data_capture_internal (libobs.so.30+0x5533f)",
                            top=CREATE))),
             False),
        ]
        for name, text, ours in cases:
            with self.subTest(name):
                found = tsan_reports("OBS says hello\n" + text + "\nOBS says goodbye\n")
                self.assertEqual(len(found), 1 if ours else 0, text)

    def test_every_report_of_a_run_is_judged_apart(self):
        ours = report("data race", ("Read of size 8 at 0x2 by main thread:",
                                    frames(MODULE.format(0x1))))
        theirs = report("data race", ("Read of size 8 at 0x2 by main thread:",
                                      frames("(libQt6Core.so.6+0x1)")))
        found = tsan_reports("\n".join([theirs, ours, theirs, ours]))
        self.assertEqual(found, [ours.split("\n", 1)[1]] * 2)



def at(seconds: float) -> int:
    return round(seconds * FPS)


class OrderJudgement(unittest.TestCase):
    """An alert whose scene went off the program while it showed pauses there and shows the
    rest once the scene is back: its two pieces, one on each side of the off window, are one
    showing whose length is theirs together."""

    ALERTS = [Alert(0.0, 0, 2.0), Alert(1.0, 2, 4.0), Alert(2.0, 1, 1.0)]
    OFF = [(10.0, 22.0)]  # the recording's times of the scene going off and coming back

    def judge(self, shown, off=OFF):
        return judge_order(self.ALERTS, shown, 0.35, off)

    def test_pieces_around_an_off_window(self):
        cases = [
            ("paused 1 s in, the rest after", [(0, 3.0, 5.0), (2, 9.0, 10.0), (2, 22.2, 25.2),
                                              (1, 26.0, 27.0)], True, "3 alerts"),
            ("pieces that do not add up", [(0, 3.0, 5.0), (2, 9.0, 10.0), (2, 22.2, 23.2),
                                           (1, 26.0, 27.0)], False, "alert 2 of 3 (Plover alerts, 4.0 s) showed 2.00 s"),
            ("the rest shown long after the scene is back",
             [(0, 3.0, 5.0), (2, 9.0, 10.0), (2, 26.0, 29.0), (1, 30.0, 31.0)], False,
             "showed 1.00 s at 9.0 s"),
            ("no off window: two showings", [(0, 3.0, 5.0), (2, 9.0, 10.0), (2, 22.2, 25.2),
                                            (1, 26.0, 27.0)], False, "showed 1.00 s at 9.0 s"),
            ("shown whole before the scene went off", [(0, 3.0, 5.0), (2, 5.5, 9.5),
                                                       (1, 26.0, 27.0)], True, "3 alerts"),
        ]
        for name, pieces, ok, text in cases:
            with self.subTest(name):
                shown = [Showing(w, at(a), at(b) - 1) for w, a, b in pieces]
                verdict, said = self.judge(shown, [] if name.startswith("no off") else self.OFF)
                self.assertEqual(verdict, ok, said)
                self.assertIn(text, said)



def view(off: set[str], *rows: tuple[int, str, bool]) -> dict:
    """A view of sources A and B (those in `off` off the program) and rows (id, source,
    playing)."""
    return {"sources": [{"sourceUuid": u, "onScene": u not in off} for u in ("A", "B")],
            "rows": [{"id": i, "sourceUuid": u, "playing": p} for i, u, p in rows]}


class OffAirJudgement(unittest.TestCase):
    def test_views_one_after_another(self):
        cases = [
            ("plays on air, ends on air",
             [view(set(), (1, "A", True)), view(set())], []),
            ("paused while off, resumes, ends on air",
             [view(set(), (1, "A", True)), view({"A"}, (1, "A", True)),
              view({"A"}, (1, "A", True)), view(set(), (1, "A", True)), view(set())], []),
            ("ends while its output is off",
             [view(set(), (1, "A", True)), view({"A"}, (1, "A", True)), view({"A"})],
             ["2.0 s: clip 1 ended off air"]),
            ("starts while its output has been off",
             [view({"A"}, (1, "A", False)), view({"A"}, (1, "A", True))],
             ["1.0 s: clip 1 started off air"]),
            ("starts as its output goes off between two views",
             [view(set(), (1, "A", False)), view({"A"}, (1, "A", True)), view(set())], []),
            ("another source's output is off",
             [view({"B"}, (1, "A", False)), view({"B"}, (1, "A", True)), view({"B"})], []),
            ("removed while off is not an end off air of another clip",
             [view({"A"}, (1, "A", False), (2, "B", True)), view({"A"}, (1, "A", False))], []),
        ]
        for name, views, said in cases:
            with self.subTest(name):
                watch = OffAir()
                for t, v in enumerate(views):
                    watch.see(v, float(t))
                self.assertEqual(watch.plays, said)



class LagJudgement(unittest.TestCase):
    def test_work_per_frame_must_not_build_up(self):
        first = Half(frames=18000, late=1692, cpu_s=720.0, load=2.3)  # 40 ms a frame
        cases = [
            ("the same work, more lag under other load",
             Half(frames=17000, late=5253, cpu_s=680.0, load=4.6), True),
            ("10 % more work a frame", Half(frames=18000, late=1692, cpu_s=792.0, load=2.3), True),
            ("11 % more work a frame", Half(frames=18000, late=1692, cpu_s=799.2, load=2.3), False),
            ("fewer frames for the same work", Half(frames=12000, late=0, cpu_s=720.0, load=2.0),
             False),
        ]
        for name, second, ok in cases:
            with self.subTest(name):
                verdict, text = judge_lag(first, second)
                self.assertEqual(verdict, ok, text)
        self.assertEqual(judge_lag(first, cases[0][1])[1],
                         "OBS's CPU per rendered frame 40.0 ms in the first half, 40.0 ms in the "
                         "second (goal: at most 10 % more); frames late or skipped 9.4 % then "
                         "30.9 %, the machine's load average 2.3 then 4.6")


class RunLength(unittest.TestCase):
    def test_a_run_shorter_than_the_warm_up_and_its_baseline_is_refused(self):
        for minutes, refused in [(0.0, True), (2.0, True), (2.49, True), (float("nan"), True),
                                 (-5.0, True), (2.5, False), (20.0, False)]:
            with self.subTest(minutes=minutes):
                error = minutes_error(minutes)
                self.assertEqual(error is not None, refused, error)
                if refused:
                    self.assertIn("a soak must last at least 2.5 minutes", error)

    def test_the_command_refuses_before_it_starts_anything(self):
        import subprocess
        out = subprocess.run([sys.executable, SOAK, "--check-only", "--minutes", "2"],
                             capture_output=True, text=True)
        self.assertEqual(out.returncode, 2)
        self.assertIn("a soak must last at least 2.5 minutes", out.stderr)
        self.assertIn("(asked for 2)", out.stderr)
        ok = subprocess.run([sys.executable, SOAK, "--check-only", "--minutes", "3"],
                            capture_output=True, text=True)
        self.assertEqual(ok.returncode, 0, ok.stderr)


if __name__ == "__main__":
    unittest.main()
