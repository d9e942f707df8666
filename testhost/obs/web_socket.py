"""A WebSocket client (RFC 6455) on 127.0.0.1, enough for obs-websocket. Python's standard
library only."""

from __future__ import annotations

import base64
import hashlib
import os
import socket
import struct
import time

from harness_error import HarnessError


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
