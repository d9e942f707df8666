"""obs-websocket 5 (rpcVersion 1) for the tests: an identified session, its requests, the
plugin's vendor requests and the events that arrive meanwhile. The server is reached on
127.0.0.1 without authentication. Python's standard library only."""

from __future__ import annotations

import collections
import dataclasses
import itertools
import json
import socket
import time

from harness_error import HarnessError
from web_socket import WebSocket

# obs-websocket 5 protocol (rpcVersion 1).
OP_HELLO, OP_IDENTIFY, OP_IDENTIFIED = 0, 1, 2
OP_EVENT, OP_REQUEST, OP_REQUEST_RESPONSE = 5, 6, 7
STATUS_SUCCESS = 100
STATUS_NOT_READY = 207
# Every event category that is not high-volume (General .. Ui), the server's own default.
EVENTS_ALL = (1 << 11) - 1
EVENTS_VENDORS = 1 << 9
# The plugin's obs-websocket vendor, and the test frontend plugin's.
VENDOR = "Tallyvane"
TEST_FRONTEND_VENDOR = "TallyvaneTest"


class RequestFailed(HarnessError):
    def __init__(self, request_type: str, code: int, comment: str | None):
        super().__init__(f"{request_type} failed with {code}: {comment}")
        self.request_type = request_type
        self.code = code
        self.comment = comment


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
        # An event (the plugin's ViewChanged, say) may reach the session before the server's
        # Identified answer: it is kept for wait_event.
        identified = self._receive(timeout)
        while identified.get("op") == OP_EVENT:
            self._events.append(identified["d"])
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

    def vendor(self, vendor: str, request_type: str, data: dict | None = None,
               timeout: float = 15.0) -> dict:
        """A request of an obs-websocket vendor; returns the vendor's answer."""
        reply = self.call("CallVendorRequest", {"vendorName": vendor, "requestType": request_type,
                                                "requestData": data or {}}, timeout)
        return reply["responseData"]

    def tallyvane(self, request_type: str, data: dict | None = None,
                  timeout: float = 15.0) -> dict:
        """A request of the plugin's vendor; returns the plugin's answer ({"ok": ...})."""
        return self.vendor(VENDOR, request_type, data, timeout)

    def test_frontend(self, request_type: str, data: dict | None = None,
                      timeout: float = 15.0) -> dict:
        """A request of the test frontend plugin (tests/obs/frontend_plugin), which works OBS's
        own window on its user-interface thread."""
        return self.vendor(TEST_FRONTEND_VENDOR, request_type, data, timeout)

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
