// Rewriting one parsed OBS collection document so that it works without the plugin: every
// output source of type "tallyvane_output" goes, with its scene items, and every widget it
// stood in for is visible again where it was, with its audio settings as they were before it
// was connected. Nothing here touches a file; the rewrite either completes or throws before the
// caller writes anything.
//
// What connecting left in the collection, and what the rewrite reads back:
//   output source settings  "original_uuid" (the widget), "original_reroute",
//                           "original_shutdown", "original_restart" (booleans),
//                           "original_mixers" (0 to 4294967295), "original_monitor" (0 to 2);
//   output scene items      private settings "tallyvane_original_item" (the widget item's
//                           "id" in the same scene or group), "tallyvane_original_visible",
//                           "tallyvane_created" (the plugin made the widget from a link).
// Every other member passes through unchanged and in its place: the document is insertion
// ordered, and a member that did not exist is appended at the end of its object.

#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

namespace actions {

using Json = nlohmann::ordered_json;

// The error of every requirement the rewrite finds unmet; the scan reports it with the
// collection's unambiguous-restore message.
inline constexpr char kMappingError[] = "incomplete or ambiguous Tallyvane source mapping";

// A document's sources, from its top-level "sources" and "groups" arrays, in that order.
// Points into the document: valid until a top-level array changes.
struct SourceIndex {
  explicit SourceIndex(Json& document);

  std::vector<Json*> arrays;                 // "sources", "groups" where they are arrays
  std::map<std::string, Json*> byUuid;       // first source of each non-empty "uuid"
  std::set<std::string> duplicatedUuids;     // uuids that more than one source bears
  std::map<std::string, std::string> names;  // first source's "uuid" for each non-empty "name"
  std::set<std::string> duplicatedNames;     // names that more than one source bears
  std::vector<Json*> outputs;                // sources of "id" "tallyvane_output"
  std::vector<Json*> itemArrays;             // "settings"."items" of every scene and group
};

// The UUID of the source that a scene item shows: its "source_uuid" when that is a non-empty
// string naming a source of the document; otherwise the "uuid" of the one source that bears
// the item's "name" (which may be empty); the empty string when no source or several bear it.
std::string resolveItemSource(const SourceIndex& index, const Json& item);

// Rewrites `document` in place. Returns false, leaving it as it was, when it holds no output
// source. Throws std::runtime_error(kMappingError) when the connection record is incomplete or
// ambiguous, and nlohmann's errors for a member of the wrong kind; `document` is then in an
// unspecified state and must be dropped.
bool restoreCollectionJson(Json& document);

}  // namespace actions
