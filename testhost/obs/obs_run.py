"""The real OBS Studio for the tests and the demo: one OBS process on an X server of its own,
in a fresh home with the plugin installed where a user installs it (obs_home), driven through
obs-websocket 5 (obs_client). Python's standard library only.

    paths = ObsPaths.from_environment()
    with ObsRun(paths, "my-case") as obs:
        obs.start()                      # returns once OBS is up and obs-websocket answers
        client = obs.client()            # identified, every non-high-volume event subscribed
        client.call("CreateScene", {"sceneName": "Alerts"})
        event = client.wait_event("SceneCreated")
        code = obs.stop()                # SIGINT, as a user closing OBS
        text = obs.log()

The server is reached on 127.0.0.1 only, on a port of its own per run, without
authentication: a test's OBS must not be the one a user streams with.
"""

from __future__ import annotations

import glob
import os
import select
import shutil
import signal
import socket
import subprocess
import time

from harness_error import HarnessError
from obs_client import EVENTS_ALL, ObsClient
from obs_home import ObsPaths, install_plugin, write_configuration

# What OBS 30.2.3 writes to its log once its modules are loaded and its window is up. The scene
# collection loads just after; until it has (FINISHED_LOADING), obs-websocket answers 207.
STARTUP_COMPLETE = "==== Startup complete"

# Bounds of the waits for OBS to come up and to exit, in seconds: far above what OBS takes (2 to
# 8 s up, ASan's runtime preloaded included; a few seconds down), so that only a hang reaches
# them. (The minutes-long module loading once seen here was OBS's plugin-check hang: see
# ObsRun._end_stuck_plugin_checks.)
DEFAULT_START_TIMEOUT = 240.0
# The bound of one launch's startup within that wait (see ObsRun.start).
STARTUP_BOUND = 100.0
DEFAULT_STOP_TIMEOUT = 30.0


# How long libobs's check of one plugin (a forked copy of OBS, see
# ObsRun._end_stuck_plugin_checks) may take before it counts as hung.
PLUGIN_CHECK_LIMIT = 5.0


def forked_children(pid: int) -> list[int]:
    """The children of process `pid` that run its own program: copies it forked."""
    try:
        program = os.readlink(f"/proc/{pid}/exe")
    except OSError:
        return []
    children = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", encoding="utf-8", errors="replace") as f:
                stat = f.read()
            # pid (comm) state ppid ...: the name may hold spaces and parentheses.
            parent = int(stat[stat.rindex(")") + 2:].split()[1])
            if parent == pid and os.readlink(f"/proc/{entry}/exe") == program:
                children.append(int(entry))
        except (OSError, ValueError):
            continue
    return children


def free_port() -> int:
    """A TCP port nobody listens on now, for one OBS's server."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class ObsRun:
    """One OBS Studio process on its own Xvfb, in a fresh folder under the runs folder that
    holds its whole home (configuration, data, caches, recordings). The folder is removed after
    a run that ended well and kept otherwise (always with TV_OBS_KEEP_RUNS=1), for a look at
    OBS's log."""

    def __init__(self, paths: ObsPaths, name: str, profile: str = "Tallyvane",
                 collection: str = "Tallyvane", plugins: dict[str, str] | None = None,
                 extra_env: dict[str, str] | None = None, data_home: str | None = None,
                 canvas: tuple[int, int] = (1280, 720), output: tuple[int, int] | None = None,
                 screen: tuple[int, int] = (1280, 720)):
        self.paths = paths
        self.screen = screen  # the Xvfb's size
        self.profile = profile
        self.collection = collection
        self.home = os.path.join(paths.runs, f"{name}-{os.getpid()}")
        shutil.rmtree(self.home, ignore_errors=True)
        self.config_home = os.path.join(self.home, "config")
        self.recordings = os.path.join(self.home, "recordings")
        # The plugin's data folder lives here (XDG_DATA_HOME); two runs given the same one share
        # the queue of a collection of the same name, as two OBS of one user do.
        self.data_home = data_home or os.path.join(self.home, "data")
        self.port = free_port()
        self.plugins = dict(paths.plugins if plugins is None else plugins)
        self.extra_env = extra_env or {}
        self.process: subprocess.Popen | None = None
        self.xvfb: subprocess.Popen | None = None
        self.display: str | None = None
        self.exit_code: int | None = None
        self.killed = False
        self.restarted_after_hang = False
        self._clients: list[ObsClient] = []
        self._output_file = None
        self._earlier_logs: set[str] = set()
        self._log_path: str | None = None
        write_configuration(self.config_home, profile, collection, self.port, self.recordings,
                            canvas, output)
        self.installed = {}
        for name, library in self.plugins.items():
            if name == "tallyvane" and paths.install_script:
                # The OBS this run starts is the one the script checks: <prefix>/bin/obs.
                prefix = os.path.dirname(os.path.dirname(os.path.abspath(paths.obs)))
                subprocess.run(["bash", paths.install_script, "--obs", prefix, "--module", library,
                                self.config_home], check=True, stdout=subprocess.DEVNULL)
                self.installed[name] = os.path.join(self.obs_config, "plugins", name, "bin", "64bit",
                                                    name + ".so")
            else:
                self.installed[name] = install_plugin(self.config_home, name, library)

    # --- folders and files ------------------------------------------------------------------

    @property
    def obs_config(self) -> str:
        return os.path.join(self.config_home, "obs-studio")

    def collection_file(self) -> str:
        return os.path.join(self.obs_config, "basic", "scenes", self.collection + ".json")

    def _logs(self) -> set[str]:
        return set(glob.glob(os.path.join(self.obs_config, "logs", "*.txt")))

    def log_file(self) -> str | None:
        """The log file of the latest launch (OBS starts one per launch), None before OBS
        made it."""
        if self._log_path is None:
            new = sorted(self._logs() - self._earlier_logs, key=os.path.getmtime)
            self._log_path = new[-1] if new else None
        return self._log_path

    def log(self) -> str:
        """OBS's own log of the latest launch ('' before OBS wrote one)."""
        path = self.log_file()
        if not path:
            return ""
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def output(self) -> str:
        """What OBS wrote to its standard output and error over all launches (sanitizer
        reports land there)."""
        path = os.path.join(self.home, "obs-output.txt")
        if not os.path.exists(path):
            return ""
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()

    # --- the processes ----------------------------------------------------------------------

    def _start_xvfb(self) -> None:
        read_end, write_end = os.pipe()
        try:
            self.xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                 f"{self.screen[0]}x{self.screen[1]}x24",
                 "-nolisten", "tcp"],
                pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(write_end)
            write_end = -1
            number = b""
            deadline = time.monotonic() + 30
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or self.xvfb.poll() is not None:
                    raise HarnessError("Xvfb did not start")
                if not select.select([read_end], [], [], min(left, 0.5))[0]:
                    continue
                chunk = os.read(read_end, 16)
                if not chunk:
                    raise HarnessError("Xvfb did not report its display")
                number += chunk
            self.display = ":" + number.decode().strip()
        finally:
            if write_end >= 0:
                os.close(write_end)
            os.close(read_end)

    def environment(self) -> dict[str, str]:
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("XDG_", "QT_", "OBS_", "WAYLAND")) and k != "LD_PRELOAD"}
        env.update({
            "HOME": self.home,
            "XDG_CONFIG_HOME": self.config_home,
            "XDG_DATA_HOME": self.data_home,
            "XDG_CACHE_HOME": os.path.join(self.home, "cache"),
            "XDG_RUNTIME_DIR": os.path.join(self.home, "runtime"),
            "DISPLAY": self.display or "",
            "QT_QPA_PLATFORM": "xcb",
            "LIBGL_ALWAYS_SOFTWARE": "1",
            # Mesa's compiled shaders, shared by the runs: a second OBS compiles its effects
            # about a second faster.
            "MESA_SHADER_CACHE_DIR": os.path.join(self.paths.runs, "mesa-shader-cache"),
        })
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        # OBS 30.2 checks each plugin for Qt 5 in a forked child of its running, threaded self
        # (has_qt5_dependency), which loads the plugin there. obs-ffmpeg needs libGL.so.1, which
        # OBS itself has not loaded: its constructor then runs in the child and takes
        # libglvnd's dispatch lock, which the parent's graphics thread may have held at the
        # fork; the child never ends and OBS waits for it forever, before "Startup complete".
        # Loaded at OBS's start, libGL.so.1 is never initialised in a child.
        env["LD_PRELOAD"] = " ".join(self.paths.preload + ["libGL.so.1"])
        if self.paths.preload:
            # A sanitized plugin in an OBS built without: the runtime must come first. OBS and
            # its libraries leak at exit by design; the reports that count are errors.
            # ASan's dlopen interceptor opens libraries as itself, not as the caller, so
            # libobs's run path no longer finds its own libobs-opengl: name the folder.
            env["LD_LIBRARY_PATH"] = os.path.join(os.path.dirname(os.path.dirname(
                os.path.realpath(self.paths.obs))), "lib")
            env["ASAN_OPTIONS"] = "detect_leaks=0:verify_asan_link_order=0:abort_on_error=0"
            env["UBSAN_OPTIONS"] = "print_stacktrace=1:halt_on_error=1"
        env.update(self.extra_env)
        return env

    def start(self, timeout: float = DEFAULT_START_TIMEOUT) -> None:
        """Starts OBS and returns once its log says startup is complete and obs-websocket
        answers GetVersion (retrying while it answers 207). After stop() it starts OBS again
        on the same folders, as a user restarting OBS.

        An OBS that has not logged the end of its startup within STARTUP_BOUND seconds has
        hung (environment() and _end_stuck_plugin_checks() deal with the hangs found in OBS
        itself; this is for any other): its threads' stacks go to a file in the run's folder,
        which is then kept, it is killed with what it forked and started once more, and the
        harness says so. A second hang fails the start."""
        if self.process and self.exit_code is None:
            raise HarnessError("OBS is running already")
        deadline = time.monotonic() + timeout
        for attempt in (1, 2):
            self._launch()
            bound = min(STARTUP_BOUND, deadline - time.monotonic())
            try:
                self._wait_startup(max(1.0, bound))
                break
            except HarnessError as e:
                if self.process.poll() is not None:
                    raise
                stacks = self.dump_stacks(f"obs-stacks-{attempt}.txt")
                message = (f"{e}; its threads' stacks are in {stacks}\n"
                           f"--- the log's end ---\n{self._log_tail()}")
                self._kill()
                self.restarted_after_hang = True
                if attempt == 2 or deadline - time.monotonic() < 30:
                    raise HarnessError(message) from None
                print(f"OBS hung while starting, started again: {message}", flush=True)
        while True:
            self._check_alive("before obs-websocket answered")
            try:
                client = ObsClient(self.port)
            except (ConnectionError, OSError):
                if time.monotonic() > deadline:
                    raise HarnessError(f"obs-websocket did not accept a connection on {self.port}")
                time.sleep(0.1)
                continue
            try:
                client.call_when_ready("GetVersion", timeout=max(1.0, deadline - time.monotonic()))
            finally:
                client.close()
            return

    def _launch(self) -> None:
        """Starts Xvfb and OBS on it, with the log of this launch still to come."""
        self.process = None
        self.exit_code = None
        self.killed = False
        self._earlier_logs = self._logs()
        self._log_path = None
        self._start_xvfb()
        self._output_file = open(os.path.join(self.home, "obs-output.txt"), "ab")
        command = [self.paths.obs, "--multi", "--disable-shutdown-check",
                   "--disable-missing-files-check", "--disable-updater",
                   "--profile", self.profile, "--collection", self.collection]
        # A process group of its own: a hung OBS is killed with the children it forked.
        self.process = subprocess.Popen(command, cwd=self.home,
                                        env=self.environment(), stdin=subprocess.DEVNULL,
                                        stdout=self._output_file, stderr=subprocess.STDOUT,
                                        start_new_session=True)

    def _kill(self) -> None:
        """Ends a hung OBS and what it forked with SIGKILL, and its Xvfb."""
        self._kill_group()
        self.exit_code = self.process.returncode
        self.killed = True
        self._ended()

    def _wait_startup(self, timeout: float) -> None:
        """Waits until the log of this launch says startup is complete, ending stuck plugin
        checks meanwhile."""
        checks: dict[int, float] = {}
        self.wait_log(STARTUP_COMPLETE, timeout,
                      meanwhile=lambda: self._end_stuck_plugin_checks(checks))

    def _end_stuck_plugin_checks(self, seen: dict[int, float]) -> None:
        """Ends a plugin check of libobs that has hung. While it loads its modules, libobs
        forks once per plugin and loads the plugin in the child to tell a Qt 5 plugin. The
        child has only the forking thread, so a lock another of OBS's threads held at that
        moment (libglvnd's dispatch lock, taken again by libGL's initialiser, or a lock of the
        sanitizer's allocator) is never released in it: the child hangs, and OBS waits for it.
        A check takes milliseconds; one that lives for PLUGIN_CHECK_LIMIT is killed, which
        libobs reads as "no Qt 5" (none of the plugins here links Qt 5). `seen` holds when each
        check was first met."""
        now = time.monotonic()
        for pid in forked_children(self.process.pid):
            first = seen.setdefault(pid, now)
            if now - first > PLUGIN_CHECK_LIMIT:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass

    def wait_log(self, text: str, timeout: float = 30.0, meanwhile=None) -> str:
        """Waits until the log of the latest launch holds `text`, calling `meanwhile` (if
        given) between looks; returns the log."""
        deadline = time.monotonic() + timeout
        while True:
            log = self.log()
            if text in log:
                return log
            self._check_alive(f"before {text!r} was logged")
            if meanwhile:
                meanwhile()
            if time.monotonic() > deadline:
                raise HarnessError(f"no {text!r} in OBS's log within {timeout} s")
            time.sleep(0.1)

    def dump_stacks(self, name: str = "obs-stacks.txt") -> str:
        """Writes the stacks of every thread of the running OBS (gdb attached in batch mode) to
        the file `name` in the run's folder, for a look at where a hung OBS waits; returns its
        path."""
        path = os.path.join(self.home, name)
        with open(path, "w", encoding="utf-8") as out:
            if not shutil.which("gdb"):
                out.write("gdb is not installed\n")
            elif self.process is None or self.process.poll() is not None:
                out.write("OBS is not running\n")
            else:
                try:
                    subprocess.run(["gdb", "-p", str(self.process.pid), "-batch", "-nx",
                                    "-ex", "set pagination off", "-ex", "thread apply all bt"],
                                   stdin=subprocess.DEVNULL, stdout=out,
                                   stderr=subprocess.STDOUT, timeout=120, check=False)
                except subprocess.TimeoutExpired:
                    out.write("\ngdb did not finish within 120 s\n")
        return path

    def _log_tail(self, lines: int = 25) -> str:
        return "\n".join(self.log().splitlines()[-lines:])

    def _check_alive(self, when: str) -> None:
        if self.process.poll() is not None:
            raise HarnessError(f"OBS exited with {self.process.returncode} {when}\n"
                               f"--- log ---\n{self.log()}\n--- output ---\n{self.output()[-4000:]}")

    def client(self, events: int = EVENTS_ALL) -> ObsClient:
        """A new identified obs-websocket session; closed when the run stops."""
        client = ObsClient(self.port, events)
        self._clients.append(client)
        return client

    def stop(self, timeout: float = DEFAULT_STOP_TIMEOUT) -> int:
        """Ends OBS as a user closing it would (SIGINT), or with SIGKILL when it has not exited
        within `timeout` seconds (then `killed` is set); returns its exit code."""
        for client in self._clients:
            client.close()
        self._clients.clear()
        if self.process and self.exit_code is None:
            if self.process.poll() is None:
                self.process.send_signal(signal.SIGINT)
                try:
                    self.process.wait(timeout)
                except subprocess.TimeoutExpired:
                    self.killed = True
                    self._kill_group()
            self.exit_code = self.process.returncode
        return self._ended()

    def _ended(self) -> int:
        """Closes what a launch opened once OBS has gone: its output file and its Xvfb."""
        if self._output_file:
            self._output_file.close()
            self._output_file = None
        self._stop_xvfb()
        return self.exit_code

    def _kill_group(self) -> None:
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait()

    def kill(self) -> int:
        """Ends OBS at once with SIGKILL, as a crash or a power cut would: nothing of OBS or the
        plugin runs after it. Sets `killed`; returns the exit code (-9). A later start() runs OBS
        again on the same folders."""
        for client in self._clients:
            client.close()
        self._clients.clear()
        if self.process and self.exit_code is None:
            if self.process.poll() is None:
                self.process.kill()
            self.process.wait()
            self.exit_code = self.process.returncode
            self.killed = True
        return self._ended()

    def _stop_xvfb(self) -> None:
        if self.xvfb and self.xvfb.poll() is None:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(10)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
                self.xvfb.wait()
        self.xvfb = None

    def __enter__(self) -> "ObsRun":
        return self

    def __exit__(self, exc_type, exc, tb) -> None:
        self.stop()
        keep = os.environ.get("TV_OBS_KEEP_RUNS") == "1"
        if (exc_type is None and self.exit_code == 0 and not self.killed and not keep
                and not self.restarted_after_hang):
            shutil.rmtree(self.home, ignore_errors=True)
        else:
            print(f"OBS run kept in {self.home}")
