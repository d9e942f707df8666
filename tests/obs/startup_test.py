"""The plugin in the real OBS Studio 30.2.3: installed in a user's plugin folder, it loads with
OBS, OBS stays drivable through obs-websocket with a scripted widget in a new scene, and OBS
closes cleanly with it."""

import json
import os
import re
import sys
import time
import unittest

# The OBS harness, shared with the demo (testhost/obs).
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "testhost", "obs"))
from obs_home import ObsPaths  # noqa: E402
from obs_run import ObsRun  # noqa: E402

LOAD_LINE = "[Tallyvane] 0.4.0"
# One alert of a red rectangle with a 440 Hz tone, a second after the widget starts.
SCRIPT = "1000,2000,40,40,320,180,ff0000,440,0.25;"
WIDGET_SETTINGS = {
    "url": "https://coinlark.example/widget/alerts?token=test",
    "width": 800,
    "height": 600,
    "reroute_audio": True,
    "tv_script": SCRIPT,
}

# What OBS logs when a module it found does not load or misbehaves while loading.
MODULE_TROUBLE = re.compile(r"fail|error|not loaded|could not|unable|warning|invalid|crash",
                            re.IGNORECASE)


def lines_about(log: str, needle: str) -> list[str]:
    return [line for line in log.splitlines() if needle.lower() in line.lower()]


def wait_for(condition, timeout: float = 10.0) -> bool:
    """Whether `condition()` holds within `timeout` seconds (polled)."""
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


class StartupTest(unittest.TestCase):
    def setUp(self):
        self.paths = ObsPaths.from_environment()

    def assertLogged(self, line: str, log: str, count: int | None = None):
        """That OBS's log holds `line` (exactly `count` times when given); on failure shows the
        log's lines about the plugins rather than the whole log."""
        found = log.count(line)
        if found == 0 or (count is not None and found != count):
            about = "\n".join(lines_about(log, "tallyvane")) or "(none)"
            self.fail(f"{line!r} is in OBS's log {found} times; its lines about the plugins:\n{about}")

    def test_loads_from_the_user_plugin_folder_and_closes_cleanly(self):
        with ObsRun(self.paths, "startup") as obs:
            # scripts/install-plugin.sh put the module where OBS looks for a user's plugins.
            module = obs.installed["tallyvane"]
            self.assertEqual(module, os.path.join(obs.config_home, "obs-studio", "plugins",
                                                  "tallyvane", "bin", "64bit", "tallyvane.so"))
            with open(module, "rb") as installed, open(self.paths.plugins["tallyvane"], "rb") as built:
                self.assertEqual(installed.read(), built.read())
            obs.start()

            log = obs.log()
            self.assertLogged(LOAD_LINE, log, count=1)
            # OBS lists the modules it loaded; ours is among them (installed nowhere else).
            loaded = log.split("Loaded Modules:", 1)[-1].split("---", 1)[0]
            self.assertRegex(loaded, r"(?m)^\S+: +tallyvane\.so$")
            self.assertRegex(loaded, r"(?m)^\S+: +tallyvane_test_widget\.so$")

            # OBS's FINISHED_LOADING reached the module: it saved its settings and opened the
            # collection's queue in its data folder (under the run's XDG_DATA_HOME).
            data = os.path.join(obs.home, "data", "Tallyvane")
            self.assertTrue(wait_for(lambda: os.path.isfile(os.path.join(data, "settings.ini"))),
                            "the module saved no settings")
            self.assertEqual(len(os.listdir(os.path.join(data, "queue"))), 1)

            client = obs.client()
            version = client.call("GetVersion")
            self.assertEqual(version["obsVersion"], "30.2.3")
            self.assertEqual(version["obsWebSocketVersion"], "5.5.2")
            self.assertEqual(version["rpcVersion"], 1)
            kinds = client.call("GetInputKindList", {"unversioned": True})["inputKinds"]
            self.assertIn("browser_source", kinds)

            client.call("CreateScene", {"sceneName": "Alerts"})
            created = client.call("CreateInput", {
                "sceneName": "Alerts",
                "inputName": "Coinlark alerts",
                "inputKind": "browser_source",
                "inputSettings": WIDGET_SETTINGS,
                "sceneItemEnabled": True,
            })
            self.assertGreater(created["sceneItemId"], 0)
            input_uuid = created["inputUuid"]
            event = client.wait_event("InputCreated",
                                      lambda d: d["inputName"] == "Coinlark alerts")
            self.assertEqual(event["inputKind"], "browser_source")
            self.assertEqual(event["inputUuid"], input_uuid)

            items = client.call("GetSceneItemList", {"sceneName": "Alerts"})["sceneItems"]
            self.assertEqual([(i["sourceName"], i["inputKind"]) for i in items],
                             [("Coinlark alerts", "browser_source")])
            settings = client.call("GetInputSettings", {"inputUuid": input_uuid})
            self.assertEqual(settings["inputSettings"]["tv_script"], SCRIPT)
            # The widget is a real source of OBS: it has the size its settings give it.
            transform = client.call("GetSceneItemTransform", {
                "sceneName": "Alerts", "sceneItemId": created["sceneItemId"]})["sceneItemTransform"]
            self.assertEqual((transform["sourceWidth"], transform["sourceHeight"]), (800, 600))

            client.call("SetCurrentProgramScene", {"sceneName": "Alerts"})
            self.assertEqual(client.call("GetCurrentProgramScene")["sceneName"], "Alerts")

            code = obs.stop()
            log = obs.log()
            self.assertFalse(obs.killed, "OBS did not exit on SIGINT")
            self.assertEqual(code, 0, obs.output()[-4000:])
            trouble = [line for line in lines_about(log, "tallyvane") if MODULE_TROUBLE.search(line)]
            self.assertEqual(trouble, [])
            self.assertNotIn("ERROR: AddressSanitizer", obs.output())
            self.assertNotIn("runtime error:", obs.output())
            self.assertLogged("==== Shutting down ====", log, count=1)
            self.assertLogged(LOAD_LINE, log, count=1)
            # libobs counts its allocations: none is left after the modules unloaded.
            self.assertLogged("Number of memory leaks: 0", log, count=1)

            # Closing saved the collection with the widget in its scene.
            with open(obs.collection_file(), encoding="utf-8") as f:
                collection = json.load(f)
            sources = {s["name"]: s for s in collection["sources"]}
            widget = sources["Coinlark alerts"]
            self.assertEqual(widget["id"], "browser_source")
            self.assertEqual(widget["uuid"], input_uuid)
            self.assertEqual(widget["settings"]["tv_script"], SCRIPT)
            scene_items = [item["name"] for item in sources["Alerts"]["settings"]["items"]]
            self.assertEqual(scene_items, ["Coinlark alerts"])
            self.assertEqual(collection["current_program_scene"], "Alerts")


if __name__ == "__main__":
    unittest.main(verbosity=2)
