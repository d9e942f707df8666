"""One collection, one queue: a second OBS Studio on the same collection stays inert and says
why while the first keeps working; switching collections moves the plugin to the other
collection's queue and back, and renaming a collection takes its queue along."""

import os
import sys
import unittest

# The OBS harness, shared with the demo (testhost/obs).
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "testhost", "obs"))
from obs_home import ObsPaths  # noqa: E402
from obs_run import ObsRun  # noqa: E402
import scenario as sc  # noqa: E402

OTHER = "Other"
RENAMED = "Вечерний стрим"


def collection_key(name: str) -> str:
    """The queue folder's name of a collection: 64-bit FNV-1a of its UTF-8 name, in decimal."""
    value = 14695981039346656037
    for byte in name.encode("utf-8"):
        value = ((value ^ byte) * 1099511628211) % (1 << 64)
    return str(value)


def queue_folders(obs: ObsRun) -> list[str]:
    return sorted(os.listdir(os.path.join(obs.data_home, "Tallyvane", "queue")))


class InstancesTest(unittest.TestCase):
    def setUp(self):
        self.paths = ObsPaths.from_environment()

    def test_a_second_obs_on_the_same_collection_stays_inert(self):
        first = ObsRun(self.paths, "first")
        # The second OBS has its own settings and server port but the same user data, and a
        # collection of the same name: the same queue.
        second = ObsRun(self.paths, "second", data_home=first.data_home)
        with first, second:
            first.start()
            one = first.client()
            sc.set_up(one, [sc.DONATE])
            self.assertEqual(one.tallyvane("Connect", {"sourceName": sc.DONATE.name}), {"ok": True})

            second.start()
            two = second.client()
            inert = sc.view(two)
            self.assertEqual(inert["message"], sc.COLLECTION_IN_USE)
            self.assertEqual(inert["status"], sc.COLLECTION_IN_USE)
            self.assertEqual(inert["rows"], [])
            refusal = {"ok": False, "message": sc.COLLECTION_IN_USE}
            self.assertEqual(two.tallyvane("SetGap", {"gapMs": 2000}), refusal)
            self.assertEqual(two.tallyvane("SetAutomatic", {"automatic": False}), refusal)

            # The first still records and plays.
            sc.play(one, sc.DONATE, sc.DONATE.script(0, 600))
            sc.wait_view(one, lambda v: v["rows"], what="a clip in the first OBS")
            sc.wait_view(one, lambda v: not v["rows"], what="the clip played")
            self.assertEqual(sc.view(one)["message"], "")
            self.assertEqual(sc.view(two)["rows"], [])
            self.assertEqual(second.stop(), 0)
            self.assertEqual(first.stop(), 0)

    def test_switching_and_renaming_collections_move_with_their_queues(self):
        with ObsRun(self.paths, "collections") as obs:
            obs.start()
            client = obs.client()
            clip = sc.waiting_clip(client, sc.DONATE, 600)

            client.call("CreateSceneCollection", {"sceneCollectionName": OTHER})
            other = sc.wait_view(client, lambda v: not v["sources"], what="the other collection")
            self.assertEqual(other["rows"], [])
            self.assertEqual(other["message"], "")
            self.assertEqual(len(queue_folders(obs)), 2)

            client.call("SetCurrentSceneCollection", {"sceneCollectionName": obs.collection})
            back = sc.wait_view(client, lambda v: v["rows"], what="the first collection's queue")
            self.assertEqual([r["id"] for r in back["rows"]], [clip["id"]])
            self.assertEqual([s["connected"] for s in back["sources"]], [True])
            self.assertEqual(queue_folders(obs), sorted([collection_key(obs.collection),
                                                         collection_key(OTHER)]))

            # Renamed in OBS's window, the collection keeps its queue, now under its new name.
            self.assertEqual(client.test_frontend("RenameSceneCollection", {"name": RENAMED}),
                             {"ok": True})
            self.assertIn(f"Renamed scene collection to '{RENAMED}'", obs.log())
            renamed = sc.wait_view(client, lambda v: v["rows"] and v["sources"],
                                   what="the renamed collection's queue")
            self.assertEqual([r["id"] for r in renamed["rows"]], [clip["id"]])
            self.assertEqual(renamed["message"], "")
            self.assertEqual(queue_folders(obs), sorted([collection_key(RENAMED),
                                                         collection_key(OTHER)]))
            self.assertEqual(obs.stop(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
