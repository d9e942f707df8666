/*
 * Checks how a remote request turns into either a refusal text or a command, and how its raw text
 * turns into JSON. The tests hand decideRemote an operation, its data, a View and a flag saying
 * whether a session is open, then look at the two halves of the decision. queueView() builds the
 * View with a filled queue, fresh on each call, so a test may alter its copy. Refused requests
 * form a table run by one parameterized test, while accepted ones pass through a lambda that
 * returns the command for closer checks.
 */
#include "host/remote/remote_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/core/messages.h"

namespace {

using host::RemoteOp;
using nlohmann::json;
namespace text = host::text;

// These ids are too big for 32 bits but below 2^53, so a double still holds them exactly.
// RowIdWhole depends on that: 1765843200000002.0 has the very value of kWaiting and is refused for
// its JSON type alone.
constexpr std::uint64_t kPlaying = 1765843200000001;
constexpr std::uint64_t kWaiting = 1765843200000002;
constexpr std::uint64_t kInterrupted = 1765843200000003;
constexpr std::uint64_t kOrphan = 1765843200000004;  // its source is not connected

// Leaves the state flags at their defaults; queueView() sets them afterwards by position.
vane::Row row(std::uint64_t id, const char* source) {
  vane::Row r;
  r.id = id;
  r.source = source;
  return r;
}

// Two widgets, one connected; a playing row, a waiting one marked next, an interrupted one of
// the connected widget and an interrupted one of the other.
host::View queueView() {
  host::View view;
  host::Source connected;
  connected.uuid = "uuid-a";
  connected.name = "Donations";
  connected.connected = true;
  host::Source plain;
  plain.uuid = "uuid-b";
  plain.name = "Goal";
  // It can be found by the name "Old", but there is no UUID to put into the command, so
  // ConnectWithoutUuid expects the same refusal as for an unknown source.
  host::Source nameless;  // OBS gave it no UUID
  nameless.name = "Old";
  view.sources = {connected, plain, nameless};
  view.scenes = {"Scene"};
  view.rows = {row(kPlaying, "uuid-a"), row(kWaiting, "uuid-a"), row(kInterrupted, "uuid-a"),
               row(kOrphan, "uuid-b")};
  // The flags go by index, so the order of the list above is part of the fixture.
  // StepFollowsTheStartButton relies on it too: it erases the first row and then expects the
  // waiting one in its place.
  view.rows[0].playing = true;
  view.rows[1].next = true;
  view.rows[2].interrupted = true;
  view.rows[3].interrupted = true;
  // Off, so that the rows decide about Step. With it on and nothing playing, Step is refused for
  // another reason.
  view.automatic = false;
  return view;
}

// Builds the refusal for a field that is present but of the wrong kind; the tail says what was
// needed. The first piece becomes a std::string so that + joins texts.
std::string field(const char* name, const char* tail) {
  return std::string(text::kRemoteFieldPrefix) + name + tail;
}

// Builds the refusal for an absent field. A field sent as null is not absent: ReturnNull expects
// the field() text instead.
std::string missing(const char* name) {
  return std::string(text::kRemoteFieldMissing) + name + text::kRemoteFieldEnd;
}

// One refused request. The label becomes part of the test's name, so it must be unique in the
// table and hold only letters, digits and underscores, as GoogleTest demands.
struct Case {
  const char* label;
  RemoteOp op;
  json data;
  std::string refusal;  // "" when the request must pass
};

class Refusals : public testing::TestWithParam<Case> {};

// Every refusal carries the exact message and no command; nothing reaches the host.
TEST_P(Refusals, RefuseWithTheMessage) {
  const Case& c = GetParam();
  // The session flag is true here, so each refusal comes from the request and the View, not from a
  // closed session.
  const host::RemoteDecision decision = host::decideRemote(c.op, c.data, queueView(), true);
  EXPECT_EQ(decision.refusal, c.refusal);
  EXPECT_FALSE(decision.command.has_value());
}

// 1,048,576 characters that match no source name. The expected answer is the plain unknown-source
// text, so the long input is not echoed back.
const std::string kHuge(1 << 20, 'x');

// Numbers are judged by JSON type before value: a gap of 1100.0 or "1100" is refused although 1100
// is a choice. GapHuge is 2^64 - 1, which would turn into -1 if narrowed to a signed integer, and
// RowIdNegative is the reverse trap for an unsigned id. ConnectWithBoth is refused even though its
// name and UUID mean the same source. RecoverUnconnected uses a row that is interrupted, so only
// its unconnected source stands in the way. DataNotObject shows that an array counts as data
// without the field, not as a field of the wrong kind.
INSTANTIATE_TEST_SUITE_P(
    Requests, Refusals,
    testing::Values(
        Case{"ConnectWithoutSource", RemoteOp::Connect, json::object(), text::kRemoteOneSource},
        Case{"ConnectWithBoth",
             RemoteOp::Connect,
             {{"sourceName", "Goal"}, {"sourceUuid", "uuid-b"}},
             text::kRemoteOneSource},
        Case{"ConnectNameNotText",
             RemoteOp::Connect,
             {{"sourceName", 7}},
             field("sourceName", text::kRemoteNeedsText)},
        Case{"ConnectUnknownName",
             RemoteOp::Connect,
             {{"sourceName", "Nope"}},
             text::kChooseBrowserSource},
        Case{"ConnectHugeName",
             RemoteOp::Connect,
             {{"sourceName", kHuge}},
             text::kChooseBrowserSource},
        Case{"ConnectWithoutUuid",
             RemoteOp::Connect,
             {{"sourceName", "Old"}},
             text::kChooseBrowserSource},
        Case{"ConnectEmptyUuid",
             RemoteOp::Connect,
             {{"sourceUuid", ""}},
             text::kChooseBrowserSource},
        Case{"ReturnMissing", RemoteOp::Return, json::object(), missing("sourceUuid")},
        Case{"ReturnNull",
             RemoteOp::Return,
             {{"sourceUuid", nullptr}},
             field("sourceUuid", text::kRemoteNeedsText)},
        Case{"ReturnNotConnected",
             RemoteOp::Return,
             {{"sourceUuid", "uuid-b"}},
             text::kChooseConnected},
        Case{"ReturnUnknown", RemoteOp::Return, {{"sourceUuid", "uuid-z"}}, text::kChooseConnected},
        Case{"PriorityNotBool",
             RemoteOp::SetPriority,
             {{"sourceUuid", "uuid-a"}, {"priority", "true"}},
             field("priority", text::kRemoteNeedsBool)},
        Case{"PriorityMissing",
             RemoteOp::SetPriority,
             {{"sourceUuid", "uuid-a"}},
             missing("priority")},
        Case{"PriorityNotConnected",
             RemoteOp::SetPriority,
             {{"sourceUuid", "uuid-b"}, {"priority", true}},
             text::kChooseConnected},
        Case{"CreateWithoutScene",
             RemoteOp::CreateFromLink,
             {{"url", "https://a.example/w"}},
             missing("sceneName")},
        Case{
            "CreateWithoutUrl", RemoteOp::CreateFromLink, {{"sceneName", "Scene"}}, missing("url")},
        Case{"CreateUrlList",
             RemoteOp::CreateFromLink,
             {{"sceneName", "Scene"}, {"url", json::array({"https://a.example/w"})}},
             field("url", text::kRemoteNeedsText)},
        Case{"CreateNameNumber",
             RemoteOp::CreateFromLink,
             {{"sceneName", "Scene"}, {"url", "https://a.example/w"}, {"name", 3}},
             field("name", text::kRemoteNeedsText)},
        Case{"RowIdMissing", RemoteOp::Next, json::object(), missing("id")},
        Case{"RowIdText",
             RemoteOp::Next,
             {{"id", "1765843200000002"}},
             field("id", text::kRemoteNeedsRowId)},
        Case{"RowIdNegative", RemoteOp::Skip, {{"id", -1}}, field("id", text::kRemoteNeedsRowId)},
        Case{"RowIdZero", RemoteOp::Skip, {{"id", 0}}, field("id", text::kRemoteNeedsRowId)},
        Case{"RowIdFraction",
             RemoteOp::RemoveWaiting,
             {{"id", 2.5}},
             field("id", text::kRemoteNeedsRowId)},
        Case{"RowIdWhole",
             RemoteOp::RemoveWaiting,
             {{"id", 1765843200000002.0}},
             field("id", text::kRemoteNeedsRowId)},
        Case{"RowUnknown", RemoteOp::RemoveWaiting, {{"id", 42}}, text::kRemoteNoRow},
        Case{"SkipWaiting", RemoteOp::Skip, {{"id", kWaiting}}, text::kRemoteRowNotPlaying},
        Case{"NextPlaying", RemoteOp::Next, {{"id", kPlaying}}, text::kRemoteRowPlaying},
        Case{
            "NextInterrupted", RemoteOp::Next, {{"id", kInterrupted}}, text::kRemoteRowInterrupted},
        Case{"RemovePlaying", RemoteOp::RemoveWaiting, {{"id", kPlaying}}, text::kRemoteRowPlaying},
        Case{"RecoverWaiting",
             RemoteOp::Recover,
             {{"id", kWaiting}},
             text::kRemoteRowNotInterrupted},
        Case{"RecoverUnconnected", RemoteOp::Recover, {{"id", kOrphan}}, text::kChooseConnected},
        Case{"StepWhilePlaying", RemoteOp::Step, json::object(), text::kRemoteRowPlaying},
        Case{"AutomaticMissing", RemoteOp::SetAutomatic, json::object(), missing("automatic")},
        Case{"AutomaticNumber",
             RemoteOp::SetAutomatic,
             {{"automatic", 1}},
             field("automatic", text::kRemoteNeedsBool)},
        Case{"GapMissing", RemoteOp::SetGap, json::object(), missing("gapMs")},
        Case{"GapOther", RemoteOp::SetGap, {{"gapMs", 1000}}, text::kRemoteGapValues},
        Case{"GapText", RemoteOp::SetGap, {{"gapMs", "1100"}}, text::kRemoteGapValues},
        Case{"GapFraction", RemoteOp::SetGap, {{"gapMs", 1100.0}}, text::kRemoteGapValues},
        Case{"GapHuge",
             RemoteOp::SetGap,
             {{"gapMs", 18446744073709551615ull}},
             text::kRemoteGapValues},
        Case{"DataNotObject", RemoteOp::Return, json::array({{{"sourceUuid", "uuid-a"}}}),
             missing("sourceUuid")}),
    [](const auto& param) { return std::string(param.param.label); });

TEST(RemoteRequest, AcceptsWhatTheWindowWouldDo) {
  const host::View view = queueView();
  // Expects the request to pass and returns its command for the checks that follow.
  const auto pass = [&](RemoteOp op, const json& data) {
    const host::RemoteDecision d = host::decideRemote(op, data, view, true);
    EXPECT_EQ(d.refusal, "");
    // After a refusal there is no command to read, so a default one stands in and the remaining
    // checks still run and report.
    return d.command.value_or(host::RemoteCommand{});
  };

  auto c = pass(RemoteOp::Connect, {{"sourceName", "Goal"}});
  EXPECT_EQ(c.op, RemoteOp::Connect);
  EXPECT_EQ(c.sourceUuid, "uuid-b");  // the name is looked up; the host gets the UUID
  EXPECT_EQ(pass(RemoteOp::Connect, {{"sourceUuid", "uuid-b"}}).sourceUuid, "uuid-b");
  // A connected source passes: the host itself answers "Источник уже подключён".
  EXPECT_EQ(pass(RemoteOp::Connect, {{"sourceUuid", "uuid-a"}}).sourceUuid, "uuid-a");

  EXPECT_EQ(pass(RemoteOp::Return, {{"sourceUuid", "uuid-a"}}).op, RemoteOp::Return);
  c = pass(RemoteOp::SetPriority, {{"sourceUuid", "uuid-a"}, {"priority", true}});
  EXPECT_TRUE(c.on);
  EXPECT_EQ(c.sourceUuid, "uuid-a");

  // No name is sent here, so the default widget name must be filled in.
  c = pass(RemoteOp::CreateFromLink, {{"sceneName", "Scene"}, {"url", "https://a.example/w"}});
  EXPECT_EQ(c.name, text::kRemoteDefaultWidgetName);
  EXPECT_EQ(c.url, "https://a.example/w");
  EXPECT_EQ(c.sceneName, "Scene");
  // The form's own checks are the host's: a bad link passes here unchanged.
  c = pass(RemoteOp::CreateFromLink, {{"sceneName", "Nope"}, {"url", "ftp://x"}, {"name", "Tip"}});
  // "Nope" is not among the View's scenes, and still the request passes. A name that was sent
  // takes the place of the default.
  EXPECT_EQ(c.name, "Tip");
  EXPECT_EQ(c.url, "ftp://x");

  // Each id names a row in a state its operation accepts; the refusal table holds the opposite
  // states.
  EXPECT_EQ(pass(RemoteOp::Skip, {{"id", kPlaying}}).id, kPlaying);
  EXPECT_EQ(pass(RemoteOp::Next, {{"id", kWaiting}}).id, kWaiting);
  // Despite its name the operation also takes an interrupted row; the table refuses it for the
  // playing one.
  EXPECT_EQ(pass(RemoteOp::RemoveWaiting, {{"id", kInterrupted}}).id, kInterrupted);
  EXPECT_EQ(pass(RemoteOp::Recover, {{"id", kInterrupted}}).id, kInterrupted);
  EXPECT_FALSE(pass(RemoteOp::SetAutomatic, {{"automatic", false}}).on);
  EXPECT_TRUE(pass(RemoteOp::SetAutomatic, {{"automatic", true}}).on);
  for (const int ms : {500, 1100, 2000, 3000})
    EXPECT_EQ(pass(RemoteOp::SetGap, {{"gapMs", ms}}).gapMs, ms);
  // GetView needs no fields, so even data that is a plain JSON string does not stop it.
  EXPECT_EQ(pass(RemoteOp::GetView, "not an object").op, RemoteOp::GetView);
}

// The refusal lists the gaps a queue takes, every one and no other, in their order.
TEST(RemoteRequest, GapRefusalListsExactlyTheChoices) {
  std::string listed;
  for (std::size_t i = 0; i < vane::kGapChoicesMs.size(); ++i) {
    // With four choices this gives ", " before the second and third and " или " before the last:
    // 500, 1100, 2000 или 3000.
    if (i > 0)
      listed += i + 1 == vane::kGapChoicesMs.size() ? " или " : ", ";
    listed += std::to_string(vane::kGapChoicesMs[i]);
  }
  // This check ties the text to kGapChoicesMs and the next one pins the literal wording, so
  // changing the choices means changing the message and the literal together.
  EXPECT_EQ(text::kRemoteGapValues, "Пауза между алертами: " + listed + " мс");
  EXPECT_STREQ(text::kRemoteGapValues, "Пауза между алертами: 500, 1100, 2000 или 3000 мс");
}

TEST(RemoteRequest, StepFollowsTheStartButton) {
  host::View view = queueView();
  // The waiting row marked next moves to index 0, which the last step below counts on.
  view.rows.erase(view.rows.begin());  // nothing plays now
  EXPECT_TRUE(host::decideRemote(RemoteOp::Step, {}, view, true).command.has_value());

  view.automatic = true;
  EXPECT_EQ(host::decideRemote(RemoteOp::Step, {}, view, true).refusal, text::kRemoteAutomaticOn);

  view.automatic = false;
  // Only the mark is cleared; the waiting row and both interrupted rows stay, and none of them
  // counts as something to start.
  view.rows[0].next = false;
  EXPECT_EQ(host::decideRemote(RemoteOp::Step, {}, view, true).refusal,
            text::kRemoteNothingToStart);
}

// Without a session only GetView answers; the rest say what the view says, or that OBS has no
// collection yet.
TEST(RemoteRequest, WithoutSessionOnlyTheViewAnswers) {
  host::View view;
  view.message = text::kCollectionInUse;
  // Walking the host's own table brings a newly added request type under this rule without a
  // change here.
  for (const host::RemoteRequestType& type : host::kRemoteRequestTypes) {
    // The data is empty on purpose: Return would otherwise complain of a missing sourceUuid, so
    // this also proves that the session is checked before the fields.
    const host::RemoteDecision d = host::decideRemote(type.op, json::object(), view, false);
    if (type.op == RemoteOp::GetView) {
      EXPECT_TRUE(d.command.has_value());
      continue;
    }
    EXPECT_EQ(d.refusal, text::kCollectionInUse) << type.name;
    EXPECT_FALSE(d.command.has_value()) << type.name;
  }
  // With no message in the View, the refusal falls back to a fixed text.
  view.message.clear();
  EXPECT_EQ(host::decideRemote(RemoteOp::Step, {}, view, false).refusal,
            text::kWaitingForCollection);
}

// The request's text as obs-websocket hands it over: an object is the data; no text, text that
// is not JSON, and JSON of another kind are an empty object.
TEST(RemoteRequest, ReadsTheDataOfAnObjectAndNothingElse) {
  EXPECT_EQ(host::remoteRequestData(R"({"sourceUuid":"uuid-a","priority":true})"),
            json({{"sourceUuid", "uuid-a"}, {"priority", true}}));
  EXPECT_EQ(host::remoteRequestData("{}"), json::object());
  EXPECT_EQ(host::remoteRequestData(nullptr), json::object());
  // Besides valid JSON of other kinds, the list has a cut-off object, trailing characters, a
  // trailing comma and broken UTF-8: \xC3 opens a two-byte sequence that \x28 cannot continue.
  // None of them may throw or yield partial data.
  for (const char* text : {"", "null", "[1,2]", "\"text\"", "17", "{\"id\":", "{\"a\":1}x",
                           "{\"a\":\"\xC3\x28\"}", "{\"a\":1,}"}) {
    const json data = host::remoteRequestData(text);
    // Both checks are needed, because a null json also reports empty().
    EXPECT_TRUE(data.is_object()) << text;
    EXPECT_TRUE(data.empty()) << text;
  }
}

}  // namespace
