"""Overlapping alerts of two widgets in the real OBS Studio, judged from OBS's own recording of
the program: one alert at a time, each whole, with its tone, in the order they came; while the
plugin's output is off the program nothing plays and the alert waits."""

import os
import sys
import time
import unittest

# The OBS harness, shared with the demo (testhost/obs).
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "testhost", "obs"))
from obs_home import ObsPaths  # noqa: E402
from obs_run import ObsRun  # noqa: E402
import program_recording as pr  # noqa: E402
import scenario as sc  # noqa: E402

ALERT_S = 1.5
SECOND_ALERT_S = 1.0
# A loaded 2-core machine makes OBS lag a few frames and the encoder blur the edges.
SLACK_S = 0.3
TONE_ON, TONE_OFF = 0.1, 0.04  # the tones' amplitude is 0.25


class PlaybackTest(unittest.TestCase):
    def test_overlapping_alerts_play_one_at_a_time_and_wait_off_air(self):
        paths = ObsPaths.from_environment()
        with ObsRun(paths, "playback") as obs:
            obs.start()
            client = obs.client()
            sc.set_up(client, [sc.DONATE, sc.TIPBOX])
            for widget in (sc.DONATE, sc.TIPBOX):
                self.assertEqual(client.tallyvane("Connect", {"sourceName": widget.name}),
                                 {"ok": True})
            connected = sc.view(client)["sources"]
            self.assertEqual([(s["sourceName"], s["connected"], s["onScene"]) for s in connected],
                             [(sc.DONATE.name, True, True), (sc.TIPBOX.name, True, True)])

            sc.warm_up(client, [sc.DONATE.name, sc.TIPBOX.name])

            client.call("StartRecord")
            client.wait_event("RecordStateChanged",
                              lambda d: d["outputState"] == "OBS_WEBSOCKET_OUTPUT_STARTED")
            recording_start = time.monotonic()
            # The encoder's start-up makes OBS render late for a moment: the alerts come after.
            time.sleep(2.0)
            # The second widget's alert starts 300 ms into the first one's.
            sc.play(client, sc.DONATE, sc.DONATE.script(0, int(ALERT_S * 1000)))
            time.sleep(0.3)
            sc.play(client, sc.TIPBOX, sc.TIPBOX.script(0, int(ALERT_S * 1000)))
            sc.wait_view(client, lambda v: len(v["rows"]) == 2, what="two clips")
            sc.wait_view(client, lambda v: not v["rows"], timeout=30, what="an empty queue")

            # Off the program: the next alert is recorded and waits, the status line says why.
            sc.program(client, sc.BREAK_SCENE, on_air=False)
            sc.play(client, sc.DONATE, sc.DONATE.script(0, int(SECOND_ALERT_S * 1000)))
            sc.wait_view(client, sc.waiting_row, what="a waiting clip")
            time.sleep(1.5)
            waiting = sc.view(client)
            self.assertTrue(sc.waiting_row(waiting), waiting)
            self.assertTrue(waiting["status"].startswith(sc.WAITING_FOR_OUTPUT + sc.DONATE.name),
                            waiting["status"])
            back_on_air = time.monotonic() - recording_start
            sc.program(client, sc.ALERTS_SCENE, on_air=True)
            sc.wait_view(client, lambda v: not v["rows"], timeout=30, what="the waiting clip played")
            time.sleep(0.5)
            path = client.call("StopRecord")["outputPath"]
            self.assertEqual(obs.stop(), 0)
            recording = pr.decode(path)  # before the run's folder goes

        red = pr.showings(recording, sc.DONATE.spot)
        blue = pr.showings(recording, sc.TIPBOX.spot)
        both = [i for i, f in enumerate(recording.frames)
                if pr.shows(recording, f, sc.DONATE.spot) and pr.shows(recording, f, sc.TIPBOX.spot)]
        self.assertEqual(both, [], "frames that show two alerts at once")
        self.assertEqual(len(red), 2, red)
        self.assertEqual(len(blue), 1, blue)
        # In the order they came, each whole: one unbroken showing as long as the alert.
        self.assertLess(red[0].end_s, blue[0].start_s)
        self.assertLess(blue[0].end_s, red[1].start_s)
        for showing, length in ((red[0], ALERT_S), (blue[0], ALERT_S), (red[1], SECOND_ALERT_S)):
            self.assertAlmostEqual(showing.length_s, length, delta=SLACK_S, msg=showing)
        # The waiting alert came only once the output was back on the program.
        self.assertGreater(red[1].start_s, back_on_air - SLACK_S)

        low, high = pr.tone_levels(recording, sc.DONATE.hz), pr.tone_levels(recording, sc.TIPBOX.hz)
        low_on, high_on = pr.sounding(low, TONE_ON), pr.sounding(high, TONE_ON)
        self.assertEqual(len(low_on), 2, low_on)
        self.assertEqual(len(high_on), 1, high_on)
        together = [i for i, (a, b) in enumerate(zip(low, high)) if a > TONE_ON and b > TONE_ON]
        self.assertEqual(together, [], "10 ms blocks where both tones sound")
        # Each tone sounds with its picture, as long as it.
        for tone, showing in ((low_on[0], red[0]), (high_on[0], blue[0]), (low_on[1], red[1])):
            self.assertAlmostEqual(tone.start_s, showing.start_s, delta=SLACK_S, msg=(tone, showing))
            self.assertAlmostEqual(tone.length_s, showing.length_s, delta=SLACK_S,
                                   msg=(tone, showing))
        # Between the alerts the program is silent of both tones.
        for a, b in ((low_on[0], high_on[0]), (high_on[0], low_on[1])):
            gap = slice(a.last + 5, b.first - 5)
            self.assertLess(max(low[gap] + high[gap], default=0.0), TONE_OFF, (a, b))

if __name__ == "__main__":
    unittest.main(verbosity=2)
