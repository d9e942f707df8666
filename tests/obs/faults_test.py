"""Faults in the real OBS Studio, each a few seconds long: OBS killed during a show, the data
folder's volume full while an alert records, clip files damaged between two runs, a connected
widget deleted in OBS, and a connection record edited by hand while OBS was closed. Each one
ends with OBS exiting cleanly and no error of the plugin in OBS's log."""

import contextlib
import glob
import json
import os
import re
import shutil
import struct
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

# The plugin's texts (host/core/messages.h, queue/queue_impl.cpp).
CHOOSE_CONNECTED = "Выберите подключённый источник"
INTERRUPTED_FIRST = "Прерванную запись сначала верните в очередь"
RECORDING_FAULT = ("Не удалось сохранить фрагмент. Проверьте свободное место и длину "
                   "непрерывного алерта")
LOAD_FAULT = "Не удалось прочитать один из фрагментов очереди"
LOW_DISK = "Мало места на диске. Освободите место перед эфиром"
NO_CONNECTED = "Выберите источник во вкладке «Источники» или добавьте ссылку виджета."
PLACEMENT_NOT_FOUND = "Не найдено исходное размещение. Проверьте копию коллекции. Очередь сохранена"
PAIR_CHANGED = "Пара источников изменилась. Верните исходную сцену из копии. Очередь сохранена"
OUTPUT_PREFIX = "Tallyvane · "
OUTPUT_TYPE = "tallyvane_output"
MISSING_UUID = "0a0b0c0d-0000-4000-8000-000000000000"  # no source of the collection
RECORD_ITEM_KEYS = ("tallyvane_original_item", "tallyvane_original_visible", "tallyvane_created")

# What the plugin writes to OBS's log, all of it: its load line and its obs-websocket vendor.
# The plugin's own lines in OBS's log when all is well, each with how often it comes: its
# version and its vendor once each, and, once a widget is captured, which read-back it gets.
PLUGIN_LOG_LINES = (
    (re.compile(r"\[Tallyvane\] \d+\.\d+\.\d+$"), (1,)),
    (re.compile(r'\[Tallyvane\] obs-websocket vendor "Tallyvane": 12 requests, '
                r'event "ViewChanged"$'), (1,)),
    (re.compile(r'\[Tallyvane\] adapter "[^"]*": widgets are captured with (alpha tiles|'
                r'the full read-back \(software renderer\))$'), (0, 1)),
)


def mounted_volume(name: str) -> str | None:
    """A small file system that the test command mounts (scripts/test-mounts.sh), or None
    when it is not mounted (not root)."""
    root = os.environ.get("TV_TEST_MOUNTS")
    if not root or not os.path.exists(os.path.join(root, name, ".mounted")):
        return None
    return os.path.join(root, name)


def free_bytes(path: str) -> int:
    stat = os.statvfs(path)
    return stat.f_bavail * stat.f_frsize


def fill(path: str, size: int) -> None:
    """A file of `size` bytes, flushed to the volume."""
    chunk = b"f" * (1 << 20)
    with open(path, "wb") as f:
        while size > 0:
            f.write(chunk[:min(size, len(chunk))])
            size -= len(chunk)
        f.flush()
        os.fsync(f.fileno())


def read(path: str) -> bytes:
    with open(path, "rb") as f:
        return f.read()


def record_offsets(clip: bytes) -> list[int]:
    """Where each record's header starts in a clip file: after the 80-byte clip header, each
    record is a 40-byte header (kind, payload size: two little-endian u32) and its payload."""
    offsets, pos = [], 80
    while pos + 40 <= len(clip):
        offsets.append(pos)
        pos += 40 + struct.unpack_from("<I", clip, pos + 4)[0]
    return offsets


def damage(path: str, change) -> None:
    """Rewrites a clip file with change(bytes, offset of its middle record's header)."""
    clip = read(path)
    offsets = record_offsets(clip)
    with open(path, "wb") as f:
        f.write(change(clip, offsets[len(offsets) // 2]))


def output_of(collection: dict) -> dict:
    [output] = [s for s in collection["sources"] if s["id"] == OUTPUT_TYPE]
    return output


def output_item_of(collection: dict) -> dict:
    [alerts] = [s for s in collection["sources"] if s["name"] == sc.ALERTS_SCENE]
    [item] = [i for i in alerts["settings"]["items"] if i["name"].startswith(OUTPUT_PREFIX)]
    return item


@contextlib.contextmanager
def ending(obs: ObsRun):
    """Closes OBS however the block ends, so that a failed case leaves the next one a closed
    OBS to start."""
    try:
        yield
    finally:
        obs.stop()


def queue_folder(obs: ObsRun) -> str:
    """The collection's queue folder (the only collection of the run)."""
    [folder] = glob.glob(os.path.join(obs.data_home, "Tallyvane", "queue", "*"))
    return folder


def queue_files(obs: ObsRun) -> list[str]:
    return sorted(f for f in os.listdir(queue_folder(obs)) if f != "session.lock")


def rows_of(view: dict) -> list[tuple]:
    return [(r["id"], r["playing"], r["interrupted"], r["recording"], r["next"])
            for r in view["rows"]]


def complete_rows(count: int):
    def condition(view: dict) -> bool:
        rows = view["rows"]
        return len(rows) == count and not any(r["recording"] or r["playing"] for r in rows)
    return condition


# The alert that the full volume cuts short; about 380 KiB of sound a second.
BROKEN_ALERT_MS = 1500


class FaultsTest(unittest.TestCase):
    def setUp(self):
        self.paths = ObsPaths.from_environment()

    def assertQuietExit(self, obs: ObsRun):
        """OBS exits 0 when closed; the plugin wrote nothing to OBS's log but its own normal
        lines, nothing at the error level mentions it, and no sanitizer reported anything."""
        self.assertEqual(obs.stop(), 0)
        self.assertFalse(obs.killed, "OBS did not exit on SIGINT")
        lines = [line.split(": ", 1)[-1] for line in obs.log().splitlines()]
        plugin = [line for line in lines if "[Tallyvane]" in line]
        self.assertEqual([line for line in plugin
                          if not any(p.match(line) for p, _ in PLUGIN_LOG_LINES)], [])
        for pattern, counts in PLUGIN_LOG_LINES:
            self.assertIn(sum(1 for line in plugin if pattern.match(line)), counts,
                          (pattern.pattern, plugin))
        # OBS's standard output carries each line's level, which its log file leaves out.
        output = obs.output()
        self.assertEqual([line for line in output.splitlines()
                          if line.startswith("error:") and "tallyvane" in line.lower()], [])
        for report in ("AddressSanitizer", "runtime error:"):
            self.assertNotIn(report, output)

    def connect(self, client, widgets: list[sc.Widget]) -> dict[str, str]:
        uuids = sc.set_up(client, widgets)
        for widget in widgets:
            self.assertEqual(client.tallyvane("Connect", {"sourceName": widget.name}),
                             {"ok": True})
        return uuids

    def test_obs_killed_during_a_show(self):
        """The clip on air when OBS dies comes back held back, the waiting one plays, and the
        held-back one, put back, plays whole."""
        with ObsRun(self.paths, "faults-killed") as obs:
            obs.start()
            client = obs.client()
            self.connect(client, [sc.DONATE, sc.TIPBOX])
            # Shown by hand, so that after the restart nothing starts before the recording.
            self.assertEqual(client.tallyvane("SetAutomatic", {"automatic": False}), {"ok": True})
            sc.program(client, sc.BREAK_SCENE, on_air=False)
            sc.play(client, sc.DONATE, sc.DONATE.script(0, 2000))
            sc.wait_view(client, complete_rows(1), what="the first clip")
            sc.play(client, sc.TIPBOX, sc.TIPBOX.script(0, 1000))
            before = sc.wait_view(client, complete_rows(2), what="two clips")["rows"]
            shown, waiting = before[0]["id"], before[1]["id"]
            self.assertEqual(client.tallyvane("Step"), {"ok": True})
            sc.program(client, sc.ALERTS_SCENE, on_air=True)
            sc.wait_view(client, lambda v: v["rows"] and v["rows"][0]["playing"], what="the show")
            obs.kill()
            self.assertEqual(queue_files(obs), sorted([f"{shown}.tvq", f"{shown}.playing",
                                                       f"{waiting}.tvq"]))

            obs.start()
            client = obs.client()
            after = sc.view(client)
            self.assertEqual(rows_of(after), [(shown, False, True, False, False),
                                              (waiting, False, False, False, True)])
            self.assertEqual([r["lengthUs"] for r in after["rows"]],
                             [r["lengthUs"] for r in before])
            self.assertEqual(client.tallyvane("Next", {"id": shown}),
                             {"ok": False, "message": INTERRUPTED_FIRST})
            sc.program(client, sc.ALERTS_SCENE, on_air=True)
            client.call("StartRecord")
            client.wait_event("RecordStateChanged",
                              lambda d: d["outputState"] == "OBS_WEBSOCKET_OUTPUT_STARTED")
            time.sleep(1.0)  # the encoder's start-up makes OBS render late for a moment
            self.assertEqual(client.tallyvane("Step"), {"ok": True})
            sc.wait_view(client, lambda v: [r["id"] for r in v["rows"]] == [shown],
                         what="the waiting clip played")
            self.assertEqual(client.tallyvane("Recover", {"id": shown}), {"ok": True})
            put_back = sc.view(client)
            self.assertEqual(rows_of(put_back), [(shown, False, False, False, True)])
            self.assertEqual(put_back["rows"][0]["lengthUs"], before[0]["lengthUs"])
            self.assertEqual(client.tallyvane("Step"), {"ok": True})
            # A clip leaves the queue at the end of its last record; a clip it cannot read
            # comes back held back with a fault instead.
            played = sc.wait_view(client, lambda v: not v["rows"], what="the put-back clip played")
            self.assertEqual(played["message"], "")
            time.sleep(0.3)
            path = client.call("StopRecord")["outputPath"]
            self.assertEqual(queue_files(obs), [])
            self.assertQuietExit(obs)
            recording = pr.decode(path)

        # The program showed each alert once, unbroken, the waiting one first. (Their lengths
        # are the rows' to judge: on a busy machine OBS leaves lagging frames out of its
        # recording, which shortens what it shows.)
        red = pr.showings(recording, sc.DONATE.spot)
        blue = pr.showings(recording, sc.TIPBOX.spot)
        self.assertEqual(len(blue), 1, blue)
        self.assertEqual(len(red), 1, red)
        self.assertLess(blue[0].end_s, red[0].start_s)

    def test_the_data_volume_full_while_an_alert_records(self):
        """The data folder on a 160 MiB volume that fills up in the middle of an alert: the
        recording stops with its fault text, an alert that starts meanwhile leaves nothing
        behind, OBS goes on, the complete clip plays whole and the broken one keeps what was
        written; with room again the next alert records."""
        tight = mounted_volume("tight")
        if tight is None:
            self.skipTest("the test file systems are not mounted (not root)")
        data = os.path.join(tight, f"faults-{os.getpid()}")
        shutil.rmtree(data, ignore_errors=True)
        try:
            with ObsRun(self.paths, "faults-full", data_home=data) as obs:
                obs.start()
                client = obs.client()
                self.connect(client, [sc.DONATE, sc.TIPBOX])
                sc.program(client, sc.BREAK_SCENE, on_air=False)
                sc.play(client, sc.DONATE, sc.DONATE.script(0, 800))
                first = sc.wait_view(client, complete_rows(1), what="the first clip")
                # Above the cache's floor, yet little room for OBS: the window says so.
                self.assertEqual(first["message"], LOW_DISK)
                [first] = first["rows"]

                # The next alert outgrows what is left.
                filler = os.path.join(data, "filler")
                fill(filler, free_bytes(data) - 256 * 1024)
                sc.play(client, sc.DONATE, sc.DONATE.script(0, BROKEN_ALERT_MS))
                alert_start = time.monotonic()
                broken = sc.wait_view(
                    client, lambda v: v["message"] == RECORDING_FAULT and len(v["rows"]) == 2,
                    what="the recording fault")
                self.assertEqual(rows_of(broken), [(first["id"], False, False, False, True),
                                                   (broken["rows"][1]["id"], False, True, False,
                                                    False)])
                [_, broken] = broken["rows"]
                self.assertGreater(broken["lengthUs"], 0)
                self.assertLess(broken["lengthUs"], BROKEN_ALERT_MS * 1000)
                # Another widget's alert on the full volume: no clip, no file.
                self.assertEqual(free_bytes(data), 0)
                sc.play(client, sc.TIPBOX, sc.TIPBOX.script(0, 500))
                time.sleep(2.0)  # well past that alert
                self.assertEqual(rows_of(sc.view(client)),
                                 [(first["id"], False, False, False, True),
                                  (broken["id"], False, True, False, False)])
                self.assertEqual(queue_files(obs), sorted([f"{first['id']}.tvq",
                                                           f"{broken['id']}.tvq"]))

                # Room again, once the source has been quiet for longer than the gap.
                os.remove(filler)
                quiet = alert_start + BROKEN_ALERT_MS / 1000 + 2.5
                time.sleep(max(0.0, quiet - time.monotonic()))
                sc.play(client, sc.DONATE, sc.DONATE.script(0, 800))
                view = sc.wait_view(client, lambda v: len(v["rows"]) == 3 and
                                    not v["rows"][2]["recording"], what="the next clip")
                third = view["rows"][2]["id"]
                self.assertEqual(rows_of(view), [(first["id"], False, False, False, True),
                                                 (broken["id"], False, True, False, False),
                                                 (third, False, False, False, False)])
                self.assertEqual(view["message"], RECORDING_FAULT)  # kept until the next start

                # On air the complete clips play, in order, to their ends; the broken one waits
                # to be put back, and then plays what was written of it.
                sc.program(client, sc.ALERTS_SCENE, on_air=True)
                sc.wait_view(client, lambda v: [r["id"] for r in v["rows"]] == [broken["id"]],
                             what="the complete clips played")
                self.assertEqual(queue_files(obs), [f"{broken['id']}.tvq"])
                self.assertEqual(client.tallyvane("Recover", {"id": broken["id"]}), {"ok": True})
                sc.wait_view(client, lambda v: not v["rows"], what="the broken clip played")
                self.assertEqual(queue_files(obs), [])
                self.assertQuietExit(obs)
        finally:
            shutil.rmtree(data, ignore_errors=True)
    def test_clip_files_damaged_between_two_runs(self):
        """Clip files damaged while OBS was closed: one cut short and one with a broken record
        come back held back with what came before the damage, one with a broken header is
        refused and left as it is, and the intact one plays."""
        with ObsRun(self.paths, "faults-damaged") as obs:
            obs.start()
            client = obs.client()
            self.connect(client, [sc.DONATE, sc.TIPBOX])
            sc.program(client, sc.BREAK_SCENE, on_air=False)
            for widget in (sc.DONATE, sc.TIPBOX):
                sc.play(client, widget, widget.script(0, 600) + widget.script(2400, 600))
            before = sc.wait_view(client, complete_rows(4), timeout=30, what="four clips")
            self.assertQuietExit(obs)

            lengths = {r["id"]: r["lengthUs"] for r in before["rows"]}
            cut, header, record, intact = sorted(lengths)
            folder = queue_folder(obs)
            clips = {i: os.path.join(folder, f"{i}.tvq") for i in lengths}
            damage(clips[cut], lambda data, middle: data[:middle + 20])
            damage(clips[header], lambda data, middle: b"X" + data[1:])  # the magic "TVQUEUE1"
            damage(clips[record],
                   lambda data, middle: data[:middle] + b"Z" + data[middle + 1:])  # its kind
            refused = read(clips[header])

            obs.start()
            client = obs.client()
            after = sc.view(client)
            self.assertEqual(after["message"], LOAD_FAULT)
            self.assertEqual(rows_of(after), [(cut, False, True, False, False),
                                              (record, False, True, False, False),
                                              (intact, False, False, False, True)])
            shortened = {r["id"]: r["lengthUs"] for r in after["rows"]}
            self.assertEqual(shortened[intact], lengths[intact])
            for damaged in (cut, record):
                self.assertGreater(shortened[damaged], 0)
                self.assertLess(shortened[damaged], lengths[damaged])

            # The intact clip plays; the held-back ones wait, and the cut one, put back, plays
            # what is left of it.
            sc.program(client, sc.ALERTS_SCENE, on_air=True)
            sc.wait_view(client, lambda v: [r["id"] for r in v["rows"]] == [cut, record],
                         what="the intact clip played")
            self.assertEqual(client.tallyvane("Recover", {"id": cut}), {"ok": True})
            sc.wait_view(client, lambda v: [r["id"] for r in v["rows"]] == [record],
                         what="the cut clip played")
            self.assertQuietExit(obs)
            self.assertEqual(queue_files(obs), sorted([f"{header}.tvq", f"{record}.tvq"]))
            self.assertEqual(read(clips[header]), refused)

    def test_a_connected_widget_deleted_in_obs(self):
        """The user deletes a connected widget while two of its clips wait: the view no longer
        lists it and returning it is refused; its output still shows a clip started by hand in
        this session, and after a restart the other clip is held back, cannot be put back, and
        can be removed."""
        with ObsRun(self.paths, "faults-deleted") as obs:
            obs.start()
            client = obs.client()
            uuid = self.connect(client, [sc.DONATE])[sc.DONATE.name]
            self.assertEqual(client.tallyvane("SetAutomatic", {"automatic": False}), {"ok": True})
            sc.program(client, sc.BREAK_SCENE, on_air=False)
            sc.play(client, sc.DONATE, sc.DONATE.script(0, 500) + sc.DONATE.script(2200, 500))
            first, second = (r["id"] for r in sc.wait_view(client, complete_rows(2),
                                                           what="two clips")["rows"])
            # OBS drops a deleted source's scene items when it next draws their scene.
            sc.program(client, sc.ALERTS_SCENE, on_air=True)
            client.call("RemoveInput", {"inputName": sc.DONATE.name})
            view = sc.wait_view(client, lambda v: not v["sources"], what="the widget gone")
            self.assertEqual(rows_of(view), [(first, False, False, False, True),
                                             (second, False, False, False, False)])
            self.assertEqual(view["status"], NO_CONNECTED)
            self.assertEqual(client.tallyvane("Return", {"sourceUuid": uuid}),
                             {"ok": False, "message": CHOOSE_CONNECTED})
            items = client.call("GetSceneItemList", {"sceneName": sc.ALERTS_SCENE})["sceneItems"]
            self.assertEqual([i["sourceName"] for i in items], [OUTPUT_PREFIX + sc.DONATE.name])
            self.assertEqual(client.tallyvane("Step"), {"ok": True})
            sc.wait_view(client, lambda v: [r["id"] for r in v["rows"]] == [second],
                         what="the first clip played")
            self.assertQuietExit(obs)

            obs.start()
            client = obs.client()
            view = sc.view(client)
            self.assertEqual(view["sources"], [])
            self.assertEqual(rows_of(view), [(second, False, True, False, False)])
            self.assertEqual(queue_files(obs), [f"{second}.playing", f"{second}.tvq"])
            output = client.call("GetInputSettings",
                                 {"inputName": OUTPUT_PREFIX + sc.DONATE.name})["inputSettings"]
            self.assertEqual(output["original_uuid"], uuid)
            self.assertEqual(client.tallyvane("Recover", {"id": second}),
                             {"ok": False, "message": CHOOSE_CONNECTED})
            self.assertEqual(client.tallyvane("RemoveWaiting", {"id": second}), {"ok": True})
            self.assertEqual(sc.view(client)["rows"], [])
            self.assertEqual(queue_files(obs), [])
            self.assertQuietExit(obs)

    def test_a_connection_record_edited_by_hand(self):
        """The collection file edited while OBS was closed so that the connection record no
        longer matches the scene: the session opens, the view and the return show it, and the
        plugin writes nothing over the user's file."""
        def other_widget(collection: dict) -> None:
            output_of(collection)["settings"]["original_uuid"] = MISSING_UUID

        def keys_removed(collection: dict) -> None:
            for key in RECORD_ITEM_KEYS:
                del output_item_of(collection)["private_settings"][key]

        def other_item(collection: dict) -> None:
            output_item_of(collection)["private_settings"]["tallyvane_original_item"] = 99

        cases = (
            # edit, the widget connected, its clip held back, the return's refusal
            ("the widget's UUID", other_widget, False, True, CHOOSE_CONNECTED),
            ("the item's keys removed", keys_removed, True, False, PLACEMENT_NOT_FOUND),
            ("another item named", other_item, True, False, PAIR_CHANGED),
        )
        with ObsRun(self.paths, "faults-edited") as obs:
            obs.start()
            client = obs.client()
            clip = sc.waiting_clip(client, sc.DONATE, 500)
            self.assertQuietExit(obs)
            original = read(obs.collection_file())
            data = os.path.join(obs.data_home, "Tallyvane")
            kept = data + ".kept"
            shutil.copytree(data, kept)

            for name, edit, connected, held_back, refusal in cases:
                with self.subTest(name), ending(obs):
                    shutil.rmtree(data)
                    shutil.copytree(kept, data)
                    collection = json.loads(original)
                    edit(collection)
                    with open(obs.collection_file(), "w", encoding="utf-8") as f:
                        json.dump(collection, f, ensure_ascii=False, indent=4)

                    obs.start()
                    client = obs.client()
                    view = sc.view(client)
                    self.assertEqual([(s["sourceName"], s["connected"]) for s in view["sources"]],
                                     [(sc.DONATE.name, connected)])
                    self.assertEqual(rows_of(view),
                                     [(clip["id"], False, held_back, False, not held_back)])
                    self.assertEqual(client.tallyvane("Return", {"sourceUuid": clip["sourceUuid"]}),
                                     {"ok": False, "message": refusal})
                    self.assertQuietExit(obs)
                    # OBS saves the collection at exit in its own key order; what it holds is
                    # still the user's: the connection record as edited, and all the rest.
                    with open(obs.collection_file(), encoding="utf-8") as f:
                        saved = json.load(f)
                    self.assertEqual(output_of(saved)["settings"],
                                     output_of(collection)["settings"])
                    self.assertEqual(output_item_of(saved), output_item_of(collection))
                    self.assertEqual(saved, collection)


if __name__ == "__main__":
    unittest.main(verbosity=2)
