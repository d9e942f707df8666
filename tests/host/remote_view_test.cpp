/*
 * Pins the JSON that remote clients receive: the whole view, the short answer to a command and the
 * final text. A View filled by hand goes through viewJson, and the result is compared with literal
 * JSON, so a renamed, added or dropped field fails the test. remoteAnswer and remoteText are
 * checked apart, the latter with a name that is not valid UTF-8.
 */
#include "host/remote/remote_view.h"

#include <gtest/gtest.h>

#include <string>

#include "host/core/messages.h"

namespace {

using nlohmann::json;

// The answer of GetView is read by scripts and control surfaces: its field names, their types
// and the lists of objects are the contract, written out here in full.
TEST(RemoteView, TheWholeViewInItsStableShape) {
  host::View view;
  host::Source source;
  source.uuid = "9f1c-uuid";
  source.name = "Donations";
  source.places = "Scene, Second / Group";
  source.connected = true;
  source.priority = true;
  source.onScene = true;
  source.noAudioTrack = true;
  source.widgetAudible = true;
  // Its flags are the exact opposite of the first source's, so each one is seen both true and
  // false and none can be a constant. The two rows below are paired in the same way.
  host::Source other;
  other.uuid = "77aa-uuid";
  other.name = "Goal";
  other.places = "Scene";
  other.duplicate = true;
  other.widgetVisible = true;
  other.outputMissing = true;
  other.muted = true;
  view.sources = {source, other};
  view.scenes = {"Scene", "Second"};
  vane::Row playing;
  playing.id = 1765843200123456;
  playing.source = "9f1c-uuid";
  playing.playing = true;
  playing.recording = true;
  playing.length = 2500000;
  vane::Row interrupted;
  interrupted.id = 1765843201000000;
  interrupted.source = "9f1c-uuid";
  interrupted.interrupted = true;
  interrupted.next = true;
  interrupted.armed = true;
  view.rows = {playing, interrupted};
  view.automatic = false;
  view.gapMs = 2000;
  // With a message set, the same text is expected under both "message" and "status".
  view.message = host::text::kLowDisk;
  view.cacheMiB = 12;
  view.freeMiB = 200;
  view.freeKnown = true;

  const json expected = json::parse(R"({
    "sources": [
      {"sourceUuid": "9f1c-uuid", "sourceName": "Donations", "places": "Scene, Second / Group",
       "connected": true, "priority": true, "onScene": true, "duplicate": false,
       "widgetVisible": false, "noAudioTrack": true, "outputMissing": false, "muted": false,
       "widgetAudible": true},
      {"sourceUuid": "77aa-uuid", "sourceName": "Goal", "places": "Scene",
       "connected": false, "priority": false, "onScene": false, "duplicate": true,
       "widgetVisible": true, "noAudioTrack": false, "outputMissing": true, "muted": true,
       "widgetAudible": false}
    ],
    "scenes": [{"name": "Scene"}, {"name": "Second"}],
    "rows": [
      {"id": 1765843200123456, "sourceUuid": "9f1c-uuid", "playing": true,
       "interrupted": false, "recording": true, "next": false, "armed": false,
       "lengthUs": 2500000},
      {"id": 1765843201000000, "sourceUuid": "9f1c-uuid", "playing": false,
       "interrupted": true, "recording": false, "next": true, "armed": true, "lengthUs": 0}
    ],
    "automatic": false,
    "gapMs": 2000,
    "message": "Мало места на диске. Освободите место перед эфиром",
    "status": "Мало места на диске. Освободите место перед эфиром",
    "cacheMiB": 12,
    "freeMiB": 200,
    "freeKnown": true
  })");
  const json actual = host::viewJson(view);
  // Object equality ignores the order of keys but not of list entries. It also treats 5 and 5.0 as
  // equal, which is why the integer type gets its own check below.
  EXPECT_TRUE(actual == expected) << actual.dump(2);
  // Integers stay integers (obs_data keeps them exact below 2^63).
  EXPECT_TRUE(actual["rows"][0]["id"].is_number_integer());
}

// The status line is the control window's: with no message it tells what the queue waits for.
TEST(RemoteView, StatusIsTheWindowsStatusLine) {
  host::View view;
  EXPECT_EQ(host::viewJson(view)["status"],
            "Выберите источник во вкладке «Источники» или добавьте ссылку виджета.");
  // Empty lists must be [] and not null, so that a reader can loop over them without a special
  // case.
  EXPECT_EQ(host::viewJson(view)["sources"], json::array());
  EXPECT_EQ(host::viewJson(view)["rows"], json::array());
}

// An empty refusal means success and adds no "message" key; any other text gives ok false and is
// passed on.
TEST(RemoteView, AnswersSayOkAndWhy) {
  EXPECT_EQ(host::remoteAnswer(""), json({{"ok", true}}));
  EXPECT_EQ(host::remoteAnswer(host::text::kChooseConnected),
            json({{"ok", false}, {"message", "Выберите подключённый источник"}}));
}

// A name that is not UTF-8 must not cost the answer: its bad bytes become U+FFFD.
TEST(RemoteView, TextSurvivesBytesThatAreNotUtf8) {
  host::View view;
  host::Source source;
  // Neither byte can occur in UTF-8, so each becomes its own U+FFFD, written EF BF BD: two bad
  // bytes give six. By default nlohmann's dump() throws on such a string.
  source.name = "Don\xff\xfe";
  view.sources = {source};
  const std::string text = host::remoteText(host::viewJson(view));
  EXPECT_NE(text.find("\"sourceName\":\"Don\xEF\xBF\xBD\xEF\xBF\xBD\""), std::string::npos) << text;
  EXPECT_TRUE(json::accept(text));
}

}  // namespace
