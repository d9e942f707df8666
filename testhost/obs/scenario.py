"""The acceptance runs' common ground: two scripted widgets of two services on a 1280x720
canvas, the scene they play in and an empty scene to take the program away, and waits on the
plugin's view through its obs-websocket vendor."""

from __future__ import annotations

import time

from harness_error import HarnessError
from obs_client import ObsClient
from program_recording import Spot

ALERTS_SCENE = "Alerts"
BREAK_SCENE = "Break"  # nothing in it: the plugin's outputs are off the program


class Widget:
    def __init__(self, name: str, x: int, y: int, rgb: int, hz: float):
        self.name, self.x, self.y, self.rgb, self.hz = name, x, y, rgb, hz

    def script(self, start_ms: int, length_ms: int) -> str:
        """One alert: this widget's rectangle (320x180) and tone, `start_ms` after the script
        is set."""
        return f"{start_ms},{length_ms},{self.x},{self.y},320,180,{self.rgb:06x},{self.hz:g},0.25;"

    @property
    def spot(self) -> Spot:
        # The upper middle of the rectangle: the bottom quarter holds the widget's frame stamp.
        return Spot(self.name, self.x + 160, self.y + 60, self.rgb)


DONATE = Widget("Coinlark alerts", 40, 40, 0xFF0000, 440)
TIPBOX = Widget("TipBox alerts", 700, 400, 0x0000FF, 1250)

# The control window's texts, as the view's status line and messages carry them.
WAITING_FOR_OUTPUT = "Ждём выход Tallyvane на сцене. Проверьте «"
COLLECTION_IN_USE = "Эта коллекция уже открыта в другом экземпляре OBS"


def add_widget(client: ObsClient, widget: Widget, scene: str = ALERTS_SCENE,
               script: str = "") -> str:
    """Creates the widget (full canvas, its sound going through OBS) in `scene`; its UUID."""
    created = client.call("CreateInput", {
        "sceneName": scene,
        "inputName": widget.name,
        "inputKind": "browser_source",
        "inputSettings": {"url": f"https://{widget.name.split()[0].lower()}.example/widget?t=1",
                          "width": 1280, "height": 720, "reroute_audio": True,
                          "tv_script": script},
        "sceneItemEnabled": True,
    })
    return created["inputUuid"]


def set_up(client: ObsClient, widgets: list[Widget]) -> dict[str, str]:
    """The two scenes, the widgets in the alerts scene on the program, switching scenes as a cut
    (a fade keeps the old scene on air for its length); names to UUIDs."""
    client.call("SetCurrentSceneTransition", {"transitionName": "Cut"})
    client.call("CreateScene", {"sceneName": ALERTS_SCENE})
    client.call("CreateScene", {"sceneName": BREAK_SCENE})
    uuids = {w.name: add_widget(client, w) for w in widgets}
    client.call("SetCurrentProgramScene", {"sceneName": ALERTS_SCENE})
    return uuids


def program(client: ObsClient, scene: str, on_air: bool) -> None:
    """Puts `scene` on the program and waits until the plugin sees its outputs on or off air
    (OBS switches scenes after the request has been answered)."""
    client.call("SetCurrentProgramScene", {"sceneName": scene})
    wait_view(client, lambda v: all(s["onScene"] == on_air for s in v["sources"] if s["connected"]),
              what=f"outputs {'on' if on_air else 'off'} air")


def play(client: ObsClient, widget: Widget, script: str) -> None:
    """Gives the widget a new script, which starts at once."""
    client.call("SetInputSettings", {"inputName": widget.name, "inputSettings": {"tv_script": script}})


def view(client: ObsClient) -> dict:
    answer = client.tallyvane("GetView")
    assert answer["ok"] is True, answer
    return answer["view"]


def wait_view(client: ObsClient, condition, timeout: float = 20.0,
              what: str = "the view") -> dict:
    """Polls GetView until `condition(view)` holds; returns that view."""
    deadline = time.monotonic() + timeout
    while True:
        current = view(client)
        if condition(current):
            return current
        if time.monotonic() > deadline:
            raise HarnessError(f"{what} did not come within {timeout} s: {current}")
        time.sleep(0.1)


def waiting_row(current: dict) -> bool:
    """One complete clip waits: recorded, not playing."""
    rows = current["rows"]
    return len(rows) == 1 and not rows[0]["playing"] and not rows[0]["recording"]


def waiting_clip(client: ObsClient, widget: Widget, length_ms: int) -> dict:
    """Sets up `widget` alone, connects it, takes its output off the program and lets it play
    one alert: returns the row of the clip that now waits."""
    set_up(client, [widget])
    answer = client.tallyvane("Connect", {"sourceName": widget.name})
    assert answer == {"ok": True}, answer
    program(client, BREAK_SCENE, on_air=False)
    play(client, widget, widget.script(0, length_ms))
    return wait_view(client, waiting_row, what="a waiting clip")["rows"][0]


# A short, faint alert in a corner: what a widget plays once before a run is judged.
WARM_UP_SCRIPT = "0,200,0,0,8,4,000000,700,0.05;"


def warm_up(client: ObsClient, names: list[str]) -> None:
    """Lets each widget (by name) play one short alert through the queue and waits until the
    queue is empty again. OBS raises its audio buffering at a source's first sound and may drop
    some of the program's sound meanwhile; a run judged by its sound starts after that."""
    for name in names:
        client.call("SetInputSettings", {"inputName": name,
                                         "inputSettings": {"tv_script": WARM_UP_SCRIPT}})
        wait_view(client, lambda v: v["rows"], what=f"{name}'s warm-up clip")
        wait_view(client, lambda v: not v["rows"], what=f"{name}'s warm-up clip played")
