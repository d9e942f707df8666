"""The README's picture of the dock: the real OBS Studio on a 1600x900 Xvfb, the Tallyvane
dock docked to the right of the preview, its queue tab showing one alert on the program and
one waiting.

Two scripted widgets are connected through the vendor; the first plays a 6 s alert and the
second one that overlaps it, so the queue holds the playing clip and the waiting one. The dock
is docked and its queue tab chosen through the test frontend plugin (tests/obs/frontend_plugin),
and the screen is taken with ImageMagick's `import` once the view and the dock's list agree.

    python3 tools/dock_screenshot/dock_screenshot.py OUT.png   (environment as for the OBS tests)
"""

from __future__ import annotations

import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "testhost", "obs"))
from harness_error import HarnessError  # noqa: E402
from obs_home import ObsPaths  # noqa: E402
from obs_run import ObsRun  # noqa: E402
import scenario as sc  # noqa: E402

SCREEN = (1600, 900)
DOCK = "tallyvane"


def queue_lines(client) -> list[str]:
    answer = client.test_frontend("DockWidget", {"dock": DOCK, "objectName": "queueList",
                                                 "action": "read"})
    return [item["text"] for item in answer.get("items", [])]


def main() -> int:
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
        return 2
    out = os.path.abspath(sys.argv[1])
    paths = ObsPaths.from_environment()
    if "tallyvane_test_frontend" not in paths.plugins:
        raise HarnessError("TV_OBS_FRONTEND_PLUGIN is not set: the dock is placed through it")
    with ObsRun(paths, "dock-screenshot", screen=SCREEN) as obs:
        obs.start()
        client = obs.client()
        sc.set_up(client, [sc.DONATE, sc.TIPBOX])
        for widget in (sc.DONATE, sc.TIPBOX):
            answer = client.tallyvane("Connect", {"sourceName": widget.name})
            if answer.get("ok") is not True:
                raise HarnessError(f"Connect {widget.name}: {answer}")
        placed = client.test_frontend("Dock", {"id": DOCK, "place": "right",
                                               "width": SCREEN[0], "height": SCREEN[1]})
        if not placed.get("found"):
            raise HarnessError("no Tallyvane dock in OBS's main window")
        client.test_frontend("DockWidget", {"dock": DOCK, "objectName": "tabs",
                                            "action": "select", "index": 0})
        sc.play(client, sc.DONATE, sc.DONATE.script(0, 6000))
        sc.play(client, sc.TIPBOX, sc.TIPBOX.script(600, 2500))
        sc.wait_view(client, lambda v: len(v["rows"]) == 2 and v["rows"][0]["playing"],
                     timeout=30, what="one alert playing and one waiting")
        deadline = time.monotonic() + 10
        while len(queue_lines(client)) != 2:
            if time.monotonic() > deadline:
                raise HarnessError(f"the dock's queue list shows {queue_lines(client)}")
            time.sleep(0.1)
        time.sleep(1.5)  # the alert well under way on the preview
        subprocess.run(["import", "-display", obs.display, "-window", "root", out], check=True)
        code = obs.stop()
    if code != 0:
        raise HarnessError(f"OBS exited with {code}")
    print(f"wrote {out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
