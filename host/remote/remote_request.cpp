// Checking a vendor request: fields first, then the rows and sources they name, in the order
// the control window would meet them (a button it disables is a refusal here).

#include "host/remote/remote_request.h"

#include <algorithm>
#include <utility>

#include "host/core/messages.h"
#include "queue/queue.h"

namespace host {
namespace {

using nlohmann::json;

// The two halves of a field text around the field's name.
std::string fieldText(std::string_view field, const char* tail) {
  // `tail` has to bring the closing quotation mark: "url" with kRemoteNeedsText gives "Поле «url»
  // должно быть строкой".
  return std::string(text::kRemoteFieldPrefix) + std::string(field) + tail;
}

std::string missing(std::string_view field) {
  return text::kRemoteFieldMissing + std::string(field) + text::kRemoteFieldEnd;
}

// Each reader leaves the value in `out` and returns "", or returns the refusal.
std::string readText(const json& data, const char* field, std::string& out) {
  const auto it = data.find(field);
  if (it == data.end())
    return missing(field);
  if (!it->is_string())
    return fieldText(field, text::kRemoteNeedsText);
  // `out` is written only on success, so a default put there by the caller survives a refusal.
  out = it->get<std::string>();
  return {};
}

std::string readBool(const json& data, const char* field, bool& out) {
  const auto it = data.find(field);
  if (it == data.end())
    return missing(field);
  if (!it->is_boolean())
    return fieldText(field, text::kRemoteNeedsBool);
  out = it->get<bool>();
  return {};
}

// Row ids are positive integers (microseconds since 1970); a fraction, a negative number or
// anything else is refused.
std::string readRowId(const json& data, const char* field, std::uint64_t& out) {
  const auto it = data.find(field);
  if (it == data.end())
    return missing(field);
  // The JSON parser stores a non-negative integer as unsigned, so a parsed id comes through here;
  // the signed branch serves values built in code. Thus 5 is taken, while -5, 5.0 and "5" are
  // refused.
  if (it->is_number_unsigned())
    out = it->get<std::uint64_t>();
  else if (it->is_number_integer() && it->get<std::int64_t>() > 0)
    out = static_cast<std::uint64_t>(it->get<std::int64_t>());
  else
    return fieldText(field, text::kRemoteNeedsRowId);
  // Zero passes the unsigned test above, so it is refused separately.
  if (out == 0)
    return fieldText(field, text::kRemoteNeedsRowId);
  return {};
}

// The pointer leads into the view's own rows and is valid only while the view is unchanged.
const vane::Row* findRow(const View& view, std::uint64_t id) {
  for (const vane::Row& row : view.rows)
    if (row.id == id)
      return &row;
  return nullptr;
}

// An empty UUID matches nothing, not even a source whose own UUID is empty.
const Source* findSource(const View& view, const std::string& uuid) {
  for (const Source& source : view.sources)
    if (!uuid.empty() && source.uuid == uuid)
      return &source;
  return nullptr;
}

// Looks at the first row only, so it relies on the view putting a playing row at the front.
bool anyPlaying(const View& view) {
  return !view.rows.empty() && view.rows.front().playing;
}

bool anyNext(const View& view) {
  for (const vane::Row& row : view.rows)
    if (row.next)
      return true;
  return false;
}

RemoteCommand command(RemoteOp op) {
  RemoteCommand c;
  c.op = op;
  return c;
}

// A decision carries either a command or a message: a refusal has no command, and accept leaves
// the message empty.
RemoteDecision refuse(std::string message) {
  return {std::nullopt, std::move(message)};
}

RemoteDecision accept(RemoteCommand c) {
  return {std::move(c), {}};
}

// Connect names its source by exactly one of sourceName and sourceUuid; either must be a browser
// source of the view.
RemoteDecision decideConnect(const json& data, const View& view) {
  const bool byName = data.contains("sourceName");
  const bool byUuid = data.contains("sourceUuid");
  // Equal flags mean that both fields are present or both absent; either way the request does not
  // say which source it means.
  if (byName == byUuid)
    return refuse(text::kRemoteOneSource);
  std::string key;
  if (auto refusal = readText(data, byName ? "sourceName" : "sourceUuid", key); !refusal.empty())
    return refuse(std::move(refusal));
  for (const Source& source : view.sources) {
    // Sources without a UUID are passed over because the command could not name them. When several
    // share a name, the first in the view's order is taken.
    if (!source.uuid.empty() && (byName ? source.name : source.uuid) == key) {
      RemoteCommand c = command(RemoteOp::Connect);
      // The command carries the UUID even when the request gave a name, so later steps deal with
      // one kind of key.
      c.sourceUuid = source.uuid;
      return accept(std::move(c));
    }
  }
  return refuse(text::kChooseBrowserSource);
}

// Return and SetPriority name a connected source by its UUID.
RemoteDecision decideConnected(RemoteOp op, const json& data, const View& view) {
  RemoteCommand c = command(op);
  if (auto refusal = readText(data, "sourceUuid", c.sourceUuid); !refusal.empty())
    return refuse(std::move(refusal));
  // The priority flag is read before the source is looked up, so a malformed field is reported
  // ahead of an unknown source.
  if (op == RemoteOp::SetPriority) {
    if (auto refusal = readBool(data, "priority", c.on); !refusal.empty())
      return refuse(std::move(refusal));
  }
  const Source* source = findSource(view, c.sourceUuid);
  if (!source || !source->connected)
    return refuse(text::kChooseConnected);
  return accept(std::move(c));
}

// The link form's fields; their content is checked by the host's own form checks.
RemoteDecision decideCreate(const json& data) {
  RemoteCommand c = command(RemoteOp::CreateFromLink);
  // Set before the optional field is read: a request without "name" keeps this default, while a
  // name that is not a string is refused rather than replaced.
  c.name = text::kRemoteDefaultWidgetName;
  if (auto refusal = readText(data, "sceneName", c.sceneName); !refusal.empty())
    return refuse(std::move(refusal));
  if (auto refusal = readText(data, "url", c.url); !refusal.empty())
    return refuse(std::move(refusal));
  if (data.contains("name")) {
    if (auto refusal = readText(data, "name", c.name); !refusal.empty())
      return refuse(std::move(refusal));
  }
  return accept(std::move(c));
}

// The row requests: the row must be in the view, in the state the window's button needs.
RemoteDecision decideRow(RemoteOp op, const json& data, const View& view) {
  RemoteCommand c = command(op);
  if (auto refusal = readRowId(data, "id", c.id); !refusal.empty())
    return refuse(std::move(refusal));
  // An id may be well formed and yet stale, as the row can have left the queue since the client
  // last read it.
  const vane::Row* row = findRow(view, c.id);
  if (!row)
    return refuse(text::kRemoteNoRow);
  // Each case tests what its own operation needs: Skip wants the playing row, Next and
  // RemoveWaiting one that is not playing, Recover an interrupted one.
  switch (op) {
    case RemoteOp::Skip:
      if (!row->playing)
        return refuse(text::kRemoteRowNotPlaying);
      break;
    case RemoteOp::Next:
      if (row->playing)
        return refuse(text::kRemoteRowPlaying);
      // An interrupted row can be removed but not started; it has to go through Recover first.
      if (row->interrupted)
        return refuse(text::kRemoteRowInterrupted);
      break;
    case RemoteOp::RemoveWaiting:
      if (row->playing)
        return refuse(text::kRemoteRowPlaying);
      break;
    case RemoteOp::Recover: {
      if (!row->interrupted)
        return refuse(text::kRemoteRowNotInterrupted);
      const Source* source = findSource(view, row->source);
      // Recovering also needs the row's source to be in the view, connected and with its output
      // present. All three failures give the same text.
      if (!source || !source->connected || source->outputMissing)
        return refuse(text::kChooseConnected);
      break;
    }
    default:
      break;
  }
  return accept(std::move(c));
}

}  // namespace

json remoteRequestData(const char* text) {
  // With exceptions off, malformed text yields a discarded value instead of a throw. That value is
  // no object, so it becomes an empty one below, as do arrays and plain numbers; a null pointer is
  // read as "{}".
  json data = json::parse(text ? text : "{}", nullptr, /*allow_exceptions=*/false);
  return data.is_object() ? std::move(data) : json::object();
}

RemoteDecision decideRemote(RemoteOp op, const json& data, const View& view, bool sessionOpen) {
  // Answered before the session check, so a client can read the view, its message included, while
  // no session is open.
  if (op == RemoteOp::GetView)
    return accept(command(op));
  // The view's own message is preferred because it may say why no session is open.
  if (!sessionOpen)
    return refuse(view.message.empty() ? text::kWaitingForCollection : view.message);

  // Static, because `fields` below may refer to it; data that is not an object then fails as
  // missing fields, not as a JSON type error.
  static const json kEmpty = json::object();
  const json& fields = data.is_object() ? data : kEmpty;
  switch (op) {
    case RemoteOp::Connect:
      return decideConnect(fields, view);
    case RemoteOp::Return:
    case RemoteOp::SetPriority:
      return decideConnected(op, fields, view);
    case RemoteOp::CreateFromLink:
      return decideCreate(fields);
    case RemoteOp::Recover:
    case RemoteOp::Next:
    case RemoteOp::Skip:
    case RemoteOp::RemoveWaiting:
      return decideRow(op, fields, view);
    case RemoteOp::Step:
      // The order decides which reason the client sees: with automatic mode on and a row playing,
      // the answer is about automatic mode.
      if (view.automatic)
        return refuse(text::kRemoteAutomaticOn);
      if (anyPlaying(view))
        return refuse(text::kRemoteRowPlaying);
      if (!anyNext(view))
        return refuse(text::kRemoteNothingToStart);
      return accept(command(op));
    case RemoteOp::SetAutomatic: {
      RemoteCommand c = command(op);
      if (auto refusal = readBool(fields, "automatic", c.on); !refusal.empty())
        return refuse(std::move(refusal));
      return accept(std::move(c));
    }
    case RemoteOp::SetGap: {
      const auto it = fields.find("gapMs");
      if (it == fields.end())
        return refuse(missing("gapMs"));
      // A fraction is refused even when its value is whole: 1100 passes, 1100.0 does not.
      if (!it->is_number_integer())
        return refuse(text::kRemoteGapValues);
      // An unsigned number too large for this type turns negative, so it cannot equal a listed gap
      // and is refused below.
      const std::int64_t ms = it->get<std::int64_t>();
      if (std::find(vane::kGapChoicesMs.begin(), vane::kGapChoicesMs.end(), ms) ==
          vane::kGapChoicesMs.end())
        return refuse(text::kRemoteGapValues);
      RemoteCommand c = command(op);
      c.gapMs = ms;
      return accept(std::move(c));
    }
    // Handled before the switch; listed so that, with no default label, the compiler can warn
    // about an operation added later without a case.
    case RemoteOp::GetView:
      break;
  }
  return accept(command(RemoteOp::GetView));
}

}  // namespace host
