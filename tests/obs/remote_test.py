"""The plugin's obs-websocket vendor in the real OBS Studio: the shape of GetView (a contract
with scripts and control surfaces), the ViewChanged event, the queue's requests, and refusals
of whatever a client may send, which change nothing."""

import os
import sys
import time
import unittest

# The OBS harness, shared with the demo (testhost/obs).
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "testhost", "obs"))
from obs_client import EVENTS_ALL, EVENTS_VENDORS  # noqa: E402
from obs_home import ObsPaths  # noqa: E402
from obs_run import ObsRun  # noqa: E402
import scenario as sc  # noqa: E402

SOURCE_FIELDS = {"sourceUuid": str, "sourceName": str, "places": str, "connected": bool,
                 "priority": bool, "onScene": bool, "duplicate": bool, "widgetVisible": bool,
                 "noAudioTrack": bool, "outputMissing": bool, "muted": bool, "widgetAudible": bool}
ROW_FIELDS = {"id": int, "sourceUuid": str, "playing": bool, "interrupted": bool,
              "recording": bool, "next": bool, "armed": bool, "lengthUs": int}
VIEW_FIELDS = {"sources": list, "scenes": list, "rows": list, "automatic": bool, "gapMs": int,
               "message": str, "status": str, "cacheMiB": int, "freeMiB": int, "freeKnown": bool}
LINK = "https://tipbox.example/widget/alerts?token=abc"


class RemoteTest(unittest.TestCase):
    def assertShape(self, value: dict, fields: dict):
        self.assertEqual(set(value), set(fields), value)
        for name, kind in fields.items():
            self.assertIs(type(value[name]), kind, (name, value[name]))

    def test_the_vendor_answers_as_the_window_would(self):
        paths = ObsPaths.from_environment()
        with ObsRun(paths, "remote") as obs:
            obs.start()
            client = obs.client(EVENTS_ALL | EVENTS_VENDORS)
            sc.set_up(client, [sc.DONATE])
            self.assertIn('[Tallyvane] obs-websocket vendor "Tallyvane": 12 requests, '
                          'event "ViewChanged"', obs.log())

            # Connect by name; the view changes and says so.
            self.assertEqual(client.tallyvane("Connect", {"sourceName": sc.DONATE.name}),
                             {"ok": True})
            event = client.wait_event("VendorEvent", lambda d: d["vendorName"] == "Tallyvane" and
                                      any(s["connected"] for s in d["eventData"]["view"]["sources"]))
            self.assertEqual(event["eventType"], "ViewChanged")
            view = sc.view(client)
            self.assertEqual(event["eventData"]["view"]["sources"], view["sources"])

            # The widget from a link, in a scene, connected at once.
            self.assertEqual(client.tallyvane("CreateFromLink", {
                "sceneName": sc.ALERTS_SCENE, "url": LINK, "name": "TipBox"}), {"ok": True})
            self.assertEqual(client.tallyvane("CreateFromLink", {
                "sceneName": sc.ALERTS_SCENE, "url": LINK, "name": "TipBox again"}),
                {"ok": False,
                 "message": "Такой виджет уже есть в коллекции. Выберите его в списке источников"})
            settings = client.call("GetInputSettings", {"inputName": "TipBox"})
            self.assertEqual(settings["inputKind"], "browser_source")
            self.assertEqual(settings["inputSettings"]["url"], LINK)

            donate = next(s for s in sc.view(client)["sources"] if s["sourceName"] == sc.DONATE.name)
            self.assertEqual(client.tallyvane("SetPriority", {"sourceUuid": donate["sourceUuid"],
                                                              "priority": True}), {"ok": True})
            self.assertEqual(client.tallyvane("SetAutomatic", {"automatic": False}), {"ok": True})
            self.assertEqual(client.tallyvane("SetGap", {"gapMs": 2000}), {"ok": True})

            # Two alerts wait while automatic showing is off; Next, Step, Skip and RemoveWaiting
            # do what the window's buttons do.
            sc.play(client, sc.DONATE, sc.DONATE.script(0, 400) + sc.DONATE.script(3000, 400))
            view = sc.wait_view(client, lambda v: len(v["rows"]) == 2 and
                                not any(r["recording"] for r in v["rows"]), timeout=30,
                                what="two clips")
            self.assertFalse(view["automatic"])
            self.assertEqual(view["gapMs"], 2000)
            self.assertTrue(next(s for s in view["sources"]
                                 if s["sourceName"] == sc.DONATE.name)["priority"])
            first, second = (r["id"] for r in view["rows"])
            self.assertEqual(client.tallyvane("Next", {"id": second}), {"ok": True})
            self.assertEqual([r["id"] for r in sc.view(client)["rows"] if r["next"]], [second])
            self.assertEqual(client.tallyvane("Step"), {"ok": True})
            playing = sc.wait_view(client, lambda v: v["rows"][0]["playing"], what="a playing clip")
            self.assertEqual(playing["rows"][0]["id"], second)
            self.assertEqual(client.tallyvane("RemoveWaiting", {"id": second}),
                             {"ok": False, "message": "Эта запись уже играет"})
            self.assertEqual(client.tallyvane("Skip", {"id": first}),
                             {"ok": False, "message": "Эта запись сейчас не играет"})
            self.assertEqual(client.tallyvane("Skip", {"id": second}), {"ok": True})
            self.assertEqual(client.tallyvane("RemoveWaiting", {"id": first}), {"ok": True})
            sc.wait_view(client, lambda v: not v["rows"], what="an empty queue")

            # Whatever a client sends, a refusal with a message and nothing changed.
            before = sc.view(client)
            for request, data, message in (
                    ("Connect", {"sourceName": "x" * 1_000_000},
                     "Откройте коллекцию сцен и выберите браузерный источник"),
                    ("Connect", {"sourceName": ["Coinlark alerts"]},
                     "Поле «sourceName» должно быть строкой"),
                    ("Return", {}, "В запросе нет поля «sourceUuid»"),
                    ("SetPriority", {"sourceUuid": donate["sourceUuid"], "priority": "yes"},
                     "Поле «priority» должно быть true или false"),
                    ("Next", {"id": 12345}, "Такой записи в очереди нет"),
                    ("Skip", {"id": -5}, "Поле «id» должно быть номером записи очереди"),
                    ("SetGap", {"gapMs": 1500}, "Пауза между алертами: 500, 1100, 2000 или 3000 мс"),
                    ("CreateFromLink", {"sceneName": sc.ALERTS_SCENE, "url": "http://x.example/"},
                     "Вставьте полную HTTPS-ссылку виджета для OBS"),
                    ("CreateFromLink", {"sceneName": "Nope", "url": "https://new.example/w"},
                     "Выберите сцену OBS"),
                    # Control bytes: the placed link past the duplicate check, a name OBS
                    # would cut to nothing.
                    ("CreateFromLink", {"sceneName": sc.ALERTS_SCENE, "url": LINK + "\u0001"},
                     "Вставьте полную HTTPS-ссылку виджета для OBS"),
                    ("CreateFromLink", {"sceneName": sc.ALERTS_SCENE, "url": LINK + "\u007f"},
                     "Вставьте полную HTTPS-ссылку виджета для OBS"),
                    ("CreateFromLink", {"sceneName": sc.ALERTS_SCENE,
                                        "url": "https://new.example/w", "name": "\u001bTip"},
                     "Введите название без ссылки, до 80 символов")):
                self.assertEqual(client.tallyvane(request, data),
                                 {"ok": False, "message": message}, request)
            after = sc.view(client)
            for changing in ("freeMiB", "cacheMiB"):
                before.pop(changing), after.pop(changing)
            self.assertEqual(after, before)

            # The contract: every field, its type, lists of objects only.
            after = sc.view(client)
            self.assertShape(after, VIEW_FIELDS)
            self.assertEqual(len(after["sources"]), 2)
            for source in after["sources"]:
                self.assertShape(source, SOURCE_FIELDS)
            self.assertEqual(after["scenes"], [{"name": "Scene"}, {"name": sc.BREAK_SCENE},
                                               {"name": sc.ALERTS_SCENE}])
            sc.play(client, sc.DONATE, sc.DONATE.script(0, 300))
            waiting = sc.wait_view(client, lambda v: v["rows"], what="a row")
            self.assertShape(waiting["rows"][0], ROW_FIELDS)

            # Returned, the widget is the user's again.
            self.assertEqual(client.tallyvane("Return", {"sourceUuid": donate["sourceUuid"]}),
                             {"ok": True})
            time.sleep(0.2)
            self.assertEqual(obs.stop(), 0)
            trouble = [line for line in obs.log().splitlines()
                       if "tallyvane" in line.lower() and "error" in line.lower()]
            self.assertEqual(trouble, [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
