"""The real OBS Studio for the tests: a fresh configuration folder with the plugin installed
where a user installs it, OBS started on an X server of its own, and obs-websocket 5 to drive
it. Python's standard library only.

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

import base64
import collections
import dataclasses
import glob
import hashlib
import itertools
import json
import os
import select
import shutil
import signal
import socket
import struct
import subprocess
import time

# What OBS 30.2.3 writes to its log once its modules are loaded and its window is up. The scene
# collection loads just after; until it has (FINISHED_LOADING), obs-websocket answers 207.
STARTUP_COMPLETE = "==== Startup complete"

# obs-websocket 5 protocol (rpcVersion 1).
OP_HELLO, OP_IDENTIFY, OP_IDENTIFIED = 0, 1, 2
OP_EVENT, OP_REQUEST, OP_REQUEST_RESPONSE = 5, 6, 7
STATUS_SUCCESS = 100
STATUS_NOT_READY = 207
# Every event category that is not high-volume (General .. Ui), the server's own default.
EVENTS_ALL = (1 << 11) - 1
EVENTS_VENDORS = 1 << 9
# The plugin's obs-websocket vendor.
VENDOR = "Tallyvane"

# Bounds of the waits for OBS to come up and to exit, in seconds: far above what OBS takes (2 to
# 8 s up, ASan's runtime preloaded included; a few seconds down), so that only a hang reaches
# them. Loading OBS's modules has been seen to take 90 s on a 2-core machine busy compiling.
DEFAULT_START_TIMEOUT = 180.0
DEFAULT_STOP_TIMEOUT = 30.0


class HarnessError(Exception):
    """OBS or its server did not do what the harness waited for."""


class RequestFailed(HarnessError):
    def __init__(self, request_type: str, code: int, comment: str | None):
        super().__init__(f"{request_type} failed with {code}: {comment}")
        self.request_type = request_type
        self.code = code
        self.comment = comment


@dataclasses.dataclass
class ObsPaths:
    """What a run needs from the build: the OBS binary, the plugins to install and where runs
    keep their folders. ctest hands them over in the environment (tests/obs/CMakeLists.txt)."""

    obs: str
    plugins: dict[str, str]  # plugin name -> its built .so
    runs: str
    preload: list[str] = dataclasses.field(default_factory=list)  # sanitizer runtimes
    # scripts/install-plugin.sh: installs the module "tallyvane" as a user does.
    install_script: str | None = None

    @staticmethod
    def from_environment() -> "ObsPaths":
        def need(name: str) -> str:
            value = os.environ.get(name)
            if not value:
                raise HarnessError(f"{name} is not set (ctest sets it; see tests/obs/CMakeLists.txt)")
            return value

        obs = need("TV_OBS_BIN")
        if not os.access(obs, os.X_OK):
            raise HarnessError(f"no OBS Studio at {obs}; run scripts/setup.sh")
        plugins = {}
        # The frontend plugin (OBS's own window, driven) only for the tests that need it.
        for name, variable, required in (("tallyvane", "TV_OBS_MODULE", True),
                                         ("tallyvane_test_widget", "TV_OBS_WIDGET_PLUGIN", True),
                                         ("tallyvane_test_frontend", "TV_OBS_FRONTEND_PLUGIN",
                                          False)):
            path = need(variable) if required else os.environ.get(variable)
            if not path:
                continue
            if not os.path.isfile(path):
                raise HarnessError(f"{variable}: no such file {path}")
            plugins[name] = path
        preload = [p for p in os.environ.get("TV_OBS_PRELOAD", "").split(":") if p]
        return ObsPaths(obs=obs, plugins=plugins, runs=need("TV_OBS_RUNS"), preload=preload,
                        install_script=os.environ.get("TV_OBS_INSTALL_SCRIPT") or None)


def free_port() -> int:
    """A TCP port nobody listens on now, for one OBS's server."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def install_plugin(config_home: str, name: str, library: str, data: str | None = None) -> str:
    """Installs a plugin as a user does on Linux: <config>/obs-studio/plugins/<name>/bin/64bit/
    <name>.so, its data folder (if any) in <config>/obs-studio/plugins/<name>/data/. Returns the
    installed library's path."""
    root = os.path.join(config_home, "obs-studio", "plugins", name)
    binary = os.path.join(root, "bin", "64bit")
    os.makedirs(binary, exist_ok=True)
    target = os.path.join(binary, name + ".so")
    shutil.copy2(library, target)
    if data:
        shutil.copytree(data, os.path.join(root, "data"), dirs_exist_ok=True)
    return target


def _write(path: str, text: str) -> None:
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def write_configuration(config_home: str, profile: str, collection: str, port: int,
                        recordings: str, canvas: tuple[int, int] = (1280, 720)) -> None:
    """A configuration OBS starts from without any dialog: the first-run wizard done, no update
    check, no exit confirmation; one profile (simple output into `recordings`, Matroska, x264,
    a canvas of `canvas` pixels output unscaled at 30 fps, 48 kHz stereo) and obs-websocket on
    `port` without authentication."""
    width, height = canvas
    obs = os.path.join(config_home, "obs-studio")
    _write(os.path.join(obs, "global.ini"), "\n".join([
        "[General]",
        "FirstRun=true",
        "LastVersion=503447555",  # 30.2.3: no "what's new" for this version
        "EnableAutoUpdates=false",
        "ConfirmOnExit=false",
        "",
        "[Basic]",
        f"Profile={profile}",
        f"ProfileDir={profile}",
        f"SceneCollection={collection}",
        f"SceneCollectionFile={collection}",
        "",
    ]))
    _write(os.path.join(obs, "basic", "profiles", profile, "basic.ini"), "\n".join([
        "[General]",
        f"Name={profile}",
        "",
        "[Output]",
        "Mode=Simple",
        "",
        "[SimpleOutput]",
        f"FilePath={recordings}",
        "RecFormat2=mkv",
        "RecQuality=Stream",
        "RecEncoder=x264",
        "StreamEncoder=x264",
        "Preset=veryfast",
        "VBitrate=2500",
        "ABitrate=160",
        "",
        "[Video]",
        f"BaseCX={width}",
        f"BaseCY={height}",
        f"OutputCX={width}",
        f"OutputCY={height}",
        "FPSType=0",
        "FPSCommon=30",
        "",
        "[Audio]",
        "SampleRate=48000",
        "ChannelSetup=Stereo",
        "",
    ]))
    _write(os.path.join(obs, "plugin_config", "obs-websocket", "config.json"), json.dumps({
        "server_enabled": True,
        "server_port": port,
        "auth_required": False,
        "first_load": False,
        "alerts_enabled": False,
    }, indent=2))
    os.makedirs(recordings, exist_ok=True)


class WebSocket:
    """A WebSocket client (RFC 6455) for one text sub-protocol: masked frames out, fragmented
    and control frames in."""

    def __init__(self, port: int, protocol: str, timeout: float = 10.0):
        self._sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        self._buffer = b""
        key = base64.b64encode(os.urandom(16)).decode()
        self._sock.sendall((
            "GET / HTTP/1.1\r\n"
            f"Host: 127.0.0.1:{port}\r\n"
            "Upgrade: websocket\r\n"
            "Connection: Upgrade\r\n"
            f"Sec-WebSocket-Key: {key}\r\n"
            "Sec-WebSocket-Version: 13\r\n"
            f"Sec-WebSocket-Protocol: {protocol}\r\n"
            "\r\n").encode())
        while b"\r\n\r\n" not in self._buffer:
            self._fill()
        head, self._buffer = self._buffer.split(b"\r\n\r\n", 1)
        lines = head.decode("latin-1").split("\r\n")
        if " 101 " not in lines[0] + " ":
            raise HarnessError(f"WebSocket handshake refused: {lines[0]}")
        headers = {k.strip().lower(): v.strip() for k, _, v in (l.partition(":") for l in lines[1:])}
        accept = base64.b64encode(hashlib.sha1(
            (key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11").encode()).digest()).decode()
        if headers.get("sec-websocket-accept") != accept:
            raise HarnessError("WebSocket handshake: wrong Sec-WebSocket-Accept")
        self.closed = False

    def _fill(self) -> None:
        chunk = self._sock.recv(65536)
        if not chunk:
            self.closed = True
            raise ConnectionError("the server closed the connection")
        self._buffer += chunk

    def _take(self, n: int) -> bytes:
        while len(self._buffer) < n:
            self._fill()
        data, self._buffer = self._buffer[:n], self._buffer[n:]
        return data

    def _send_frame(self, opcode: int, payload: bytes) -> None:
        head = bytes([0x80 | opcode])
        n = len(payload)
        if n < 126:
            head += bytes([0x80 | n])
        elif n < 1 << 16:
            head += bytes([0x80 | 126]) + struct.pack("!H", n)
        else:
            head += bytes([0x80 | 127]) + struct.pack("!Q", n)
        mask = os.urandom(4)
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
        self._sock.sendall(head + mask + masked)

    def send_text(self, text: str) -> None:
        self._send_frame(0x1, text.encode("utf-8"))

    def receive_text(self, timeout: float) -> str:
        """The next text message; socket.timeout when none arrives within `timeout` seconds."""
        self._sock.settimeout(timeout)
        message = b""
        while True:
            first, second = self._take(2)
            fin, opcode = first & 0x80, first & 0x0F
            n = second & 0x7F
            if n == 126:
                n = struct.unpack("!H", self._take(2))[0]
            elif n == 127:
                n = struct.unpack("!Q", self._take(8))[0]
            mask = self._take(4) if second & 0x80 else None
            payload = self._take(n)
            if mask:
                payload = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
            if opcode == 0x8:  # close
                self.closed = True
                code = struct.unpack("!H", payload[:2])[0] if len(payload) >= 2 else None
                raise ConnectionError(f"the server closed the connection ({code}: {payload[2:].decode(errors='replace')})")
            if opcode == 0x9:  # ping
                self._send_frame(0xA, payload)
                continue
            if opcode == 0xA:  # pong
                continue
            message += payload
            if fin:
                return message.decode("utf-8")

    def close(self, timeout: float = 2.0) -> None:
        """Closes the connection the polite way: a close frame, then the server's answer
        (awaited at most `timeout` seconds) before the socket goes."""
        if not self.closed:
            try:
                self._send_frame(0x8, struct.pack("!H", 1000))
                deadline = time.monotonic() + timeout
                while time.monotonic() < deadline:
                    self.receive_text(max(0.01, deadline - time.monotonic()))
            except (OSError, ConnectionError):
                pass  # the server's close frame (or its end of the connection) came
            self.closed = True
        self._sock.close()


@dataclasses.dataclass
class Response:
    request_type: str
    code: int
    comment: str | None
    data: dict

    @property
    def ok(self) -> bool:
        return self.code == STATUS_SUCCESS


class ObsClient:
    """An identified obs-websocket 5 session: requests and the events that arrive meanwhile."""

    def __init__(self, port: int, events: int = EVENTS_ALL, timeout: float = 10.0):
        self._ws = WebSocket(port, "obswebsocket.json", timeout)
        self._ids = itertools.count(1)
        self._events: collections.deque[dict] = collections.deque()
        hello = self._receive(timeout)
        if hello.get("op") != OP_HELLO:
            raise HarnessError(f"expected Hello, got {hello}")
        self.hello = hello["d"]
        if "authentication" in self.hello:
            raise HarnessError("the server asks for authentication; tests run it without")
        self._send(OP_IDENTIFY, {"rpcVersion": 1, "eventSubscriptions": events})
        identified = self._receive(timeout)
        if identified.get("op") != OP_IDENTIFIED:
            raise HarnessError(f"expected Identified, got {identified}")
        self.rpc_version = identified["d"]["negotiatedRpcVersion"]

    def _send(self, op: int, data: dict) -> None:
        self._ws.send_text(json.dumps({"op": op, "d": data}))

    def _receive(self, timeout: float) -> dict:
        return json.loads(self._ws.receive_text(timeout))

    def _receive_by(self, deadline: float, failure: str) -> dict:
        """The next message that arrives before `deadline` (time.monotonic); HarnessError with
        `failure` once it has passed."""
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise HarnessError(failure)
            try:
                return self._receive(left)
            except socket.timeout:
                continue

    def request(self, request_type: str, data: dict | None = None, timeout: float = 10.0) -> Response:
        """Sends one request and returns its response, whatever its status; events that arrive
        before it are kept for wait_event."""
        request_id = str(next(self._ids))
        body = {"requestType": request_type, "requestId": request_id}
        if data is not None:
            body["requestData"] = data
        self._send(OP_REQUEST, body)
        deadline = time.monotonic() + timeout
        while True:
            message = self._receive_by(deadline, f"no response to {request_type} within {timeout} s")
            if message.get("op") == OP_EVENT:
                self._events.append(message["d"])
            elif message.get("op") == OP_REQUEST_RESPONSE and message["d"].get("requestId") == request_id:
                d = message["d"]
                status = d["requestStatus"]
                return Response(request_type, status["code"], status.get("comment"),
                                d.get("responseData") or {})

    def call(self, request_type: str, data: dict | None = None, timeout: float = 10.0) -> dict:
        """Sends one request and returns its responseData; RequestFailed unless it succeeded."""
        response = self.request(request_type, data, timeout)
        if not response.ok:
            raise RequestFailed(request_type, response.code, response.comment)
        return response.data

    def tallyvane(self, request_type: str, data: dict | None = None,
                  timeout: float = 15.0) -> dict:
        """A request of the plugin's vendor; returns the plugin's answer ({"ok": ...})."""
        reply = self.call("CallVendorRequest", {"vendorName": VENDOR, "requestType": request_type,
                                                "requestData": data or {}}, timeout)
        return reply["responseData"]

    def call_when_ready(self, request_type: str, data: dict | None = None,
                        timeout: float = 30.0) -> dict:
        """As call, but retries while the server answers 207 (OBS not ready yet)."""
        deadline = time.monotonic() + timeout
        while True:
            response = self.request(request_type, data, timeout)
            if response.ok:
                return response.data
            if response.code != STATUS_NOT_READY or time.monotonic() > deadline:
                raise RequestFailed(request_type, response.code, response.comment)
            time.sleep(0.1)

    def wait_event(self, event_type: str, predicate=None, timeout: float = 10.0) -> dict:
        """The eventData of the first event of `event_type` (that `predicate` accepts) received
        since the last wait, earlier ones of other types included; events before it are
        dropped."""
        deadline = time.monotonic() + timeout
        while True:
            while self._events:
                event = self._events.popleft()
                data = event.get("eventData") or {}
                if event.get("eventType") == event_type and (predicate is None or predicate(data)):
                    return data
            message = self._receive_by(deadline, f"no {event_type} event within {timeout} s")
            if message.get("op") == OP_EVENT:
                self._events.append(message["d"])

    def close(self) -> None:
        self._ws.close()


class ObsRun:
    """One OBS Studio process on its own Xvfb, in a fresh folder under the runs folder that
    holds its whole home (configuration, data, caches, recordings). The folder is removed after
    a run that ended well and kept otherwise (always with TV_OBS_KEEP_RUNS=1), for a look at
    OBS's log."""

    def __init__(self, paths: ObsPaths, name: str, profile: str = "Tallyvane",
                 collection: str = "Tallyvane", plugins: dict[str, str] | None = None,
                 extra_env: dict[str, str] | None = None, data_home: str | None = None,
                 canvas: tuple[int, int] = (1280, 720)):
        self.paths = paths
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
        self._clients: list[ObsClient] = []
        self._output_file = None
        self._earlier_logs: set[str] = set()
        self._log_path: str | None = None
        write_configuration(self.config_home, profile, collection, self.port, self.recordings,
                            canvas)
        self.installed = {}
        for name, library in self.plugins.items():
            if name == "tallyvane" and paths.install_script:
                subprocess.run(["bash", paths.install_script, "--module", library, self.config_home],
                               check=True, stdout=subprocess.DEVNULL)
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
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x720x24",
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
        if self.paths.preload:
            # A sanitized plugin in an OBS built without: the runtime must come first. OBS and
            # its libraries leak at exit by design; the reports that count are errors.
            env["LD_PRELOAD"] = " ".join(self.paths.preload)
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
        on the same folders, as a user restarting OBS."""
        if self.process and self.exit_code is None:
            raise HarnessError("OBS is running already")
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
        self.process = subprocess.Popen(command, cwd=self.home,
                                        env=self.environment(), stdin=subprocess.DEVNULL,
                                        stdout=self._output_file, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + timeout
        self.wait_log(STARTUP_COMPLETE, timeout)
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

    def wait_log(self, text: str, timeout: float = 30.0) -> str:
        """Waits until the log of the latest launch holds `text`; returns the log."""
        deadline = time.monotonic() + timeout
        while True:
            log = self.log()
            if text in log:
                return log
            self._check_alive(f"before {text!r} was logged")
            if time.monotonic() > deadline:
                raise HarnessError(f"no {text!r} in OBS's log within {timeout} s")
            time.sleep(0.1)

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
                    self.process.kill()
                    self.process.wait()
            self.exit_code = self.process.returncode
        if self._output_file:
            self._output_file.close()
            self._output_file = None
        self._stop_xvfb()
        return self.exit_code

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
        if exc_type is None and self.exit_code == 0 and not self.killed and not keep:
            shutil.rmtree(self.home, ignore_errors=True)
        else:
            print(f"OBS run kept in {self.home}")
