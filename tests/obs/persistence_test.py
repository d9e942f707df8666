"""What the plugin leaves in the files OBS Studio saves, and what survives OBS closing: a clip
waiting at exit plays after OBS starts again, the saved collection holds the connection (the
offline restore command sees it), and returning a widget gives the saved collection back its
items and the widget's audio settings as they were before connecting."""

import json
import os
import subprocess
import sys
import time
import unittest

# The OBS harness, shared with the demo (testhost/obs).
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "testhost", "obs"))
from obs_home import ObsPaths  # noqa: E402
from obs_run import ObsRun  # noqa: E402
import scenario as sc  # noqa: E402

OUTPUT_TYPE = "tallyvane_output"
SECOND_SCENE = "Second"
# The widget's own audio settings, all away from OBS's defaults.
AUDIO_FIELDS = ("mixers", "monitoring_type", "volume", "muted", "balance", "sync", "flags",
                "settings")


def saved(obs: ObsRun) -> dict:
    with open(obs.collection_file(), encoding="utf-8") as f:
        return json.load(f)


def sources_of(collection: dict) -> dict[str, dict]:
    return {s["name"]: s for s in collection["sources"]}


def scene_items(collection: dict) -> dict[str, list]:
    """Every scene's and group's saved items, by its name."""
    return {s["name"]: s["settings"]["items"] for s in collection["sources"]
            if s["id"] in ("scene", "group")}


class PersistenceTest(unittest.TestCase):
    def setUp(self):
        self.paths = ObsPaths.from_environment()

    def test_a_waiting_clip_outlives_obs_and_the_saved_collection_holds_the_connection(self):
        with ObsRun(self.paths, "restart") as obs:
            obs.start()
            client = obs.client()
            clip = sc.waiting_clip(client, sc.DONATE, 800)
            self.assertEqual(obs.stop(), 0)

            collection = saved(obs)
            outputs = [s for s in collection["sources"] if s["id"] == OUTPUT_TYPE]
            self.assertEqual(len(outputs), 1, [s["id"] for s in collection["sources"]])
            self.assertEqual(collection["current_program_scene"], sc.BREAK_SCENE)
            # The offline restore sees a connection to return, and changes nothing when asked
            # only to check.
            folder = os.path.dirname(obs.collection_file())
            before = open(obs.collection_file(), "rb").read()
            check = subprocess.run([os.environ["TV_RESTORE_TOOL"], "--check", folder],
                                   capture_output=True, text=True, timeout=60)
            self.assertEqual(check.returncode, 3, check.stderr)
            self.assertIn(obs.collection_file(), check.stdout.splitlines())
            self.assertEqual(open(obs.collection_file(), "rb").read(), before)

            obs.start()
            client = obs.client()
            after = sc.view(client)
            self.assertEqual([(r["id"], r["playing"]) for r in after["rows"]], [(clip["id"], False)],
                             after["rows"])
            self.assertEqual([s["connected"] for s in after["sources"]], [True])
            client.call("SetCurrentProgramScene", {"sceneName": sc.ALERTS_SCENE})
            played = sc.wait_view(client, lambda v: v["rows"] and v["rows"][0]["playing"],
                                  what="the clip playing")
            self.assertEqual(played["rows"][0]["id"], clip["id"])
            sc.wait_view(client, lambda v: not v["rows"], what="the clip played to its end")
            self.assertEqual(obs.stop(), 0)
            # The clip played to its end is gone from the collection's queue folder.
            queues = os.path.join(obs.data_home, "Tallyvane", "queue")
            [queue] = os.listdir(queues)
            self.assertEqual([f for f in os.listdir(os.path.join(queues, queue))
                              if f != "session.lock"], [])

    def test_return_gives_the_saved_collection_back_as_before_connecting(self):
        with ObsRun(self.paths, "return") as obs:
            obs.start()
            client = obs.client()
            uuid = sc.set_up(client, [sc.DONATE])[sc.DONATE.name]
            name = sc.DONATE.name
            client.call("CreateScene", {"sceneName": SECOND_SCENE})
            item = client.call("CreateSceneItem", {"sceneName": SECOND_SCENE,
                                                   "sourceName": name})["sceneItemId"]
            client.call("SetSceneItemEnabled", {"sceneName": SECOND_SCENE, "sceneItemId": item,
                                                "sceneItemEnabled": False})
            # (Audio monitoring is not available in a headless OBS on Linux: no monitor type.)
            client.call("SetInputAudioTracks", {"inputName": name, "inputAudioTracks": {
                "1": False, "2": True, "3": True, "4": False, "5": False, "6": False}})
            client.call("SetInputVolume", {"inputName": name, "inputVolumeDb": -6.0})
            client.call("SetInputAudioBalance", {"inputName": name, "inputAudioBalance": 0.3})
            client.call("SetInputAudioSyncOffset", {"inputName": name, "inputAudioSyncOffset": 120})
            self.assertEqual(obs.stop(), 0)
            before = saved(obs)

            obs.start()
            client = obs.client()
            self.assertEqual(client.tallyvane("Connect", {"sourceUuid": uuid}), {"ok": True})
            # The widget's own sound now reaches no track: it goes through the queue.
            tracks = client.call("GetInputAudioTracks", {"inputName": name})["inputAudioTracks"]
            self.assertEqual(set(tracks.values()), {False})

            self.assertEqual(client.tallyvane("Return", {"sourceUuid": uuid}), {"ok": True})
            self.assertEqual(client.tallyvane("Return", {"sourceUuid": uuid}),
                             {"ok": False, "message": "Выберите подключённый источник"})
            self.assertEqual([s["connected"] for s in sc.view(client)["sources"]], [False])
            self.assertEqual(obs.stop(), 0)
            after = saved(obs)

        self.assertEqual([s["id"] for s in after["sources"] if s["id"] == OUTPUT_TYPE], [])
        self.assertTrue(scene_items(after) == scene_items(before),
                        json.dumps([scene_items(before), scene_items(after)], indent=1))
        widget_before, widget_after = sources_of(before)[name], sources_of(after)[name]
        for field in AUDIO_FIELDS:
            self.assertEqual(widget_after.get(field), widget_before.get(field), field)


if __name__ == "__main__":
    unittest.main(verbosity=2)
