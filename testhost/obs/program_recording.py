"""What OBS's own recording of the program shows and sounds like, decoded with FFmpeg's CLI:
which coloured alerts each frame shows and how strongly each tone sounds in each 10 ms of sound.
Python's standard library only; the frames are scaled down by FFmpeg first (nearest neighbour),
so a frame is a few tens of kilobytes."""

from __future__ import annotations

import array
import dataclasses
import math
import subprocess

SCALE = 8  # canvas pixels per decoded pixel, each way
RATE = 48000
BLOCK = 480  # 10 ms of sound
GAP_BLOCKS = 10


@dataclasses.dataclass
class Spot:
    """A place on the canvas that an alert paints in one colour."""
    name: str
    x: int
    y: int
    rgb: int


@dataclasses.dataclass
class Recording:
    fps: float
    width: int  # of the decoded frames
    height: int
    frames: list[bytes]  # rgb24 rows, top first
    sound: array.array  # mono float samples at RATE


def decode(path: str, canvas_width: int = 1280, canvas_height: int = 720, fps: float = 30.0) -> Recording:
    width, height = canvas_width // SCALE, canvas_height // SCALE
    video = subprocess.run(
        ["ffmpeg", "-v", "error", "-i", path, "-map", "0:v:0",
         "-vf", f"scale={width}:{height}:flags=neighbor", "-fps_mode", "passthrough",
         "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
        check=True, stdout=subprocess.PIPE).stdout
    size = width * height * 3
    frames = [video[i:i + size] for i in range(0, len(video) - size + 1, size)]
    audio = subprocess.run(
        ["ffmpeg", "-v", "error", "-i", path, "-map", "0:a:0", "-ac", "1", "-ar", str(RATE),
         "-f", "f32le", "-"], check=True, stdout=subprocess.PIPE).stdout
    sound = array.array("f")
    sound.frombytes(audio[:len(audio) // 4 * 4])
    return Recording(fps, width, height, frames, sound)


def shows(recording: Recording, frame: bytes, spot: Spot, tolerance: int = 70) -> bool:
    """Whether `frame` shows `spot`'s colour at its place (the encoder blurs colours a little)."""
    i = ((spot.y // SCALE) * recording.width + spot.x // SCALE) * 3
    want = ((spot.rgb >> 16) & 255, (spot.rgb >> 8) & 255, spot.rgb & 255)
    return all(abs(frame[i + k] - want[k]) <= tolerance for k in range(3))


@dataclasses.dataclass
class Stretch:
    """Consecutive frames (or sound blocks) with something present, in seconds."""
    first: int
    last: int
    start_s: float
    end_s: float  # just after the last

    @property
    def length_s(self) -> float:
        return self.end_s - self.start_s


def stretches(present: list[bool], period_s: float) -> list[Stretch]:
    out: list[Stretch] = []
    for i, on in enumerate(present):
        if on and (not out or out[-1].last != i - 1):
            out.append(Stretch(i, i, i * period_s, (i + 1) * period_s))
        elif on:
            out[-1].last = i
            out[-1].end_s = (i + 1) * period_s
    return out


def showings(recording: Recording, spot: Spot) -> list[Stretch]:
    return stretches([shows(recording, f, spot) for f in recording.frames], 1.0 / recording.fps)


def tone_levels(recording: Recording, hz: float) -> list[float]:
    """The amplitude of a sine of `hz` in each 10 ms block (Goertzel)."""
    coeff = 2.0 * math.cos(2.0 * math.pi * hz / RATE)
    levels = []
    s = recording.sound
    for start in range(0, len(s) - BLOCK + 1, BLOCK):
        q1 = q2 = 0.0
        for x in s[start:start + BLOCK]:
            q1, q2 = x + coeff * q1 - q2, q1
        power = q1 * q1 + q2 * q2 - coeff * q1 * q2
        levels.append(2.0 * math.sqrt(max(power, 0.0)) / BLOCK)
    return levels


def sounding(levels: list[float], threshold: float) -> list[Stretch]:
    """Stretches of blocks above `threshold`, gaps of up to 100 ms closed (AAC's frames and a
    busy machine leave short holes in a tone: OBS drops late audio)."""
    on = [level > threshold for level in levels]
    closed = list(on)
    for i in range(len(on)):
        if not on[i] and any(on[max(0, i - GAP_BLOCKS):i]) and any(on[i + 1:i + 1 + GAP_BLOCKS]):
            closed[i] = True
    return stretches(closed, BLOCK / RATE)
