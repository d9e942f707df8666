// The view and the answers as the obs-websocket vendor sends them, apart from OBS. The JSON
// shape is a contract with scripts and control surfaces: fields are only ever added.
//
// obs-websocket passes vendor data through obs_data, which keeps arrays of objects only, so
// every list is a list of objects (the scenes too: {"name": ...}).

#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "host/view/view.h"

namespace host {

// The whole view:
//   sources:  [{sourceUuid, sourceName, places, connected, priority, onScene, duplicate,
//               widgetVisible, noAudioTrack, outputMissing, muted, widgetAudible}]
//   scenes:   [{name}]
//   rows:     [{id, sourceUuid, playing, interrupted, recording, next, armed, lengthUs}]
//   automatic, gapMs, message (the warning or fault line, "" when all is well),
//   status (the control window's status line), cacheMiB, freeMiB, freeKnown
nlohmann::json viewJson(const View& view);

// An answer: {"ok": true} on success, {"ok": false, "message": <refusal>} otherwise.
nlohmann::json remoteAnswer(const std::string& refusal);

// The JSON text handed to obs_data. Bytes that are not UTF-8 (a name OBS accepted in another
// encoding) become U+FFFD instead of failing the whole answer.
std::string remoteText(const nlohmann::json& value);

}  // namespace host
