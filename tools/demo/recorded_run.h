// A demo run as OBS Studio itself recorded it. The driver (obs_demo.py) plays the cast in the
// real OBS through obs-websocket, has OBS record its program, decodes the recording with
// FFmpeg into raw files and writes a manifest beside them:
//
//   {"cast": <castJson>,
//    "video": {"path": "program.bgra", "width": 640, "height": 360, "fps": 30},
//    "audio": {"path": "program.f32", "sampleRate": 48000, "channels": 2},
//    "scriptStartS": 3.0,              the widgets' scripts started then, in recording time
//    "queue": ["Coinlark", ...],   the widget of each clip, in the order the queue took them
//    "lag": [{"atS": 0.5, "lagged": 2}, ...],   frames OBS rendered late, counted from the
//                                               scripts' start, at script times
//    "renderedFrames": 300, "laggedFrames": 2,
//    "settled": true, "unsettled": ""}
//
// The video is BGRA at a constant frame rate (frame i at i / fps s of the recording), the audio
// interleaved 32-bit float; paths are relative to the manifest's folder.

#pragma once

#include <filesystem>
#include <utility>

#include "tools/demo/report.h"
#include "tools/demo/script.h"

namespace tvdemo {

// The cast and the run the manifest at `manifest` describes, read from the recording: what the
// viewer saw and heard, frame by frame and block by block. Throws std::runtime_error naming
// the file or field that is wrong.
std::pair<Cast, Run> readRecordedRun(const std::filesystem::path& manifest);

}  // namespace tvdemo
