"""The plugin's dock in the real OBS Studio: it sits in OBS's main window under the id
"tallyvane", and its widgets, worked through the test frontend plugin as a user works them,
drive the same queue that the vendor's GetView reports; questions and refusals come as message
boxes with the control window's texts."""

import os
import re
import sys
import time
import unittest

# The OBS harness, shared with the demo (testhost/obs).
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "testhost", "obs"))
from harness_error import HarnessError  # noqa: E402
from obs_client import ObsClient  # noqa: E402
from obs_home import ObsPaths  # noqa: E402
from obs_run import ObsRun  # noqa: E402
import scenario as sc  # noqa: E402

DOCK = "tallyvane"
QUESTION = "Удалить выбранную запись из очереди? Это действие нельзя отменить."
BAD_LINK_REFUSAL = "Вставьте полную HTTPS-ссылку виджета для OBS"
PLAYING_LINE = re.compile(r"^\d\d:\d\d:\d\d   Показ   ·   Coinlark alerts   ·   \d+ с$")
WAITING_LINE = re.compile(r"^\d\d:\d\d:\d\d   Следующий   ·   Coinlark alerts   ·   1 с$")


def widget(client: ObsClient, name: str, action: str = "read", **data) -> dict:
    """The dock's widget `name` as it was, after which `action` is done to it."""
    answer = client.test_frontend("DockWidget", {"dock": DOCK, "objectName": name,
                                                 "action": action, **data})
    if not answer["found"]:
        raise HarnessError(f"no widget {name!r} in the dock")
    if action != "read" and not answer["acted"]:
        raise HarnessError(f"{name!r} ({answer['className']}) does not take {action!r}")
    return answer


def items(answer: dict) -> list[str]:
    return [item["text"] for item in answer.get("items", [])]


def wait_widget(client: ObsClient, name: str, condition, what: str, timeout: float = 20.0) -> dict:
    deadline = time.monotonic() + timeout
    while True:
        current = widget(client, name)
        if condition(current):
            return current
        if time.monotonic() > deadline:
            raise HarnessError(f"{what} did not come within {timeout} s: {current}")
        time.sleep(0.1)


def wait_box(client: ObsClient, timeout: float = 10.0) -> dict:
    """The message box in front, once one is."""
    deadline = time.monotonic() + timeout
    while True:
        box = client.test_frontend("MessageBox", {})
        if box["found"]:
            return box
        if time.monotonic() > deadline:
            raise HarnessError(f"no message box within {timeout} s")
        time.sleep(0.1)


class DockTest(unittest.TestCase):
    def assertNoBox(self, client: ObsClient):
        # Whatever a click queued has run by the time a later request's task runs.
        self.assertEqual(client.test_frontend("MessageBox", {}), {"found": False})

    def test_the_dock_drives_the_queue_as_the_window_would(self):
        paths = ObsPaths.from_environment()
        with ObsRun(paths, "dock") as obs:
            obs.start()
            client = obs.client()
            # A first start: the dock is there and shown, as the window would be.
            self.assertEqual(client.test_frontend("Dock", {"id": DOCK}),
                             {"found": True, "title": "Tallyvane", "visible": True})
            sc.set_up(client, [sc.DONATE, sc.TIPBOX])

            # Connect a widget: select its line, press "Подключить".
            sources = wait_widget(client, "sourceList", lambda w: len(w["items"]) == 2,
                                  "both widgets in the dock")
            self.assertEqual(items(sources), ["В OBS   Coinlark alerts   ·   Alerts",
                                              "В OBS   TipBox alerts   ·   Alerts"])
            widget(client, "sourceList", "select", index=0)
            connect = widget(client, "connectButton", "click")
            self.assertTrue(connect["enabled"])
            self.assertEqual(connect["text"], "Подключить")
            view = sc.wait_view(client, lambda v: v["sources"][0]["connected"],
                                what="Coinlark connected")
            self.assertFalse(view["sources"][1]["connected"])
            self.assertNoBox(client)
            wait_widget(client, "sourceList", lambda w: items(w)[0] ==
                        "На сцене   Coinlark alerts   ·   Alerts", "the connected line")
            self.assertFalse(widget(client, "connectButton")["enabled"])
            self.assertTrue(widget(client, "returnButton")["enabled"])

            # The gap and the automatic mode.
            self.assertEqual(items(widget(client, "gapBox")), ["0,5 с", "1,1 с", "2 с", "3 с"])
            widget(client, "gapBox", "select", index=3)
            sc.wait_view(client, lambda v: v["gapMs"] == 3000, what="the 3 s gap")
            automatic = widget(client, "automaticBox", "click")
            self.assertEqual((automatic["text"], automatic["checked"]),
                             ("Проигрывать автоматически", True))
            view = sc.wait_view(client, lambda v: not v["automatic"], what="manual showing")
            self.assertEqual(view["gapMs"], 3000)
            status = wait_widget(client, "statusLine", lambda w: w["text"] == view["status"],
                                 "the vendor's status line")
            self.assertEqual(status["text"],
                             "Подключено источников — 1    ·    В очереди — 0    ·    Вручную")

            # Two alerts wait; "Запустить" plays the first, "Пропустить" skips it at once.
            sc.play(client, sc.DONATE, sc.DONATE.script(0, 6000) + sc.DONATE.script(9000, 400))
            sc.wait_view(client, lambda v: len(v["rows"]) == 2 and
                         not any(r["recording"] for r in v["rows"]), timeout=40,
                         what="two clips")
            start = wait_widget(client, "startButton", lambda w: w["enabled"],
                                "an enabled start button")
            self.assertEqual(start["text"], "Запустить")
            widget(client, "startButton", "click")
            playing = sc.wait_view(client, lambda v: v["rows"][0]["playing"],
                                   what="a playing clip")
            seen_playing = time.monotonic()
            first, second = (r["id"] for r in playing["rows"])
            queue = wait_widget(client, "queueList", lambda w: PLAYING_LINE.match(items(w)[0]),
                                "the playing line")
            self.assertEqual(len(items(queue)), 2)
            skip = widget(client, "skipButton", "click")
            self.assertTrue(skip["enabled"])
            view = sc.wait_view(client, lambda v: [r["id"] for r in v["rows"]] == [second],
                                what="the playing clip skipped")
            # Skipped, not played out: its six seconds had not passed.
            self.assertLess(time.monotonic() - seen_playing, 5.5)
            self.assertFalse(view["rows"][0]["playing"])
            self.assertNotIn(first, [r["id"] for r in view["rows"]])
            wait_widget(client, "queueList", lambda w: len(w["items"]) == 1 and
                        WAITING_LINE.match(items(w)[0]), "the one waiting line")

            # Removing a row asks first; "No" keeps it, "Yes" removes it.
            widget(client, "queueList", "select", index=0)
            widget(client, "removeButton", "click")
            box = wait_box(client)
            self.assertEqual((box["title"], box["text"]), ("Tallyvane", QUESTION))
            client.test_frontend("MessageBox", {"button": "no"})
            self.assertNoBox(client)
            self.assertEqual([r["id"] for r in sc.view(client)["rows"]], [second])
            widget(client, "removeButton", "click")
            self.assertEqual(wait_box(client)["text"], QUESTION)
            client.test_frontend("MessageBox", {"button": "yes"})
            sc.wait_view(client, lambda v: not v["rows"], what="an empty queue")

            # A refusal: a link that is not HTTPS; the box says why and the typed link stays.
            widget(client, "linkField", "type", text="http://tipbox.example/w")
            widget(client, "nameField", "type", text="Копилка")
            widget(client, "addButton", "click")
            box = wait_box(client)
            self.assertEqual((box["title"], box["text"]), ("Tallyvane", BAD_LINK_REFUSAL))
            client.test_frontend("MessageBox", {"button": "ok"})
            self.assertNoBox(client)
            self.assertEqual(widget(client, "linkField")["text"], "http://tipbox.example/w")
            self.assertEqual(widget(client, "nameField")["text"], "Копилка")
            self.assertEqual([s["sourceName"] for s in sc.view(client)["sources"]],
                             [sc.DONATE.name, sc.TIPBOX.name])

            self.assertEqual(obs.stop(), 0)
            self.assertNotIn("Dock id 'tallyvane' already used", obs.log())


if __name__ == "__main__":
    unittest.main(verbosity=2)
