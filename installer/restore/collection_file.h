// What a collection file is to the restore: which names in OBS's collection folder are
// collections, the marker that any file connected to the plugin holds, the strict reading of
// its text and the exact text a rewritten document is saved as.

#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "installer/restore/collection_json.h"
#include "installer/restore/document_builder.h"

namespace actions {

// A collection file's name, compared without regard to case, ends in ".json" and is at least 6
// characters long, or ends in ".json.bak" (OBS's own backup copy) and is at least 10 long.
bool isCollectionFileName(const std::filesystem::path& name);

// A file without these bytes anywhere holds no output source and is never parsed.
inline constexpr std::string_view kOutputMarker = "tallyvane_output";
bool holdsOutputMarker(std::string_view text);

// Parses strictly, in time linear in the text: any syntax error, a comment, invalid UTF-8,
// nesting deeper than kMaxNesting or an object of more than kMaxMembers members throws a
// std::exception.
Json parseCollection(std::string_view text);

// The document with an indent of 2 spaces, non-ASCII characters as UTF-8 (not escaped), and
// one final line feed. Throws nlohmann's type error for a string that is not valid UTF-8.
std::string collectionText(const Json& document);

}  // namespace actions
