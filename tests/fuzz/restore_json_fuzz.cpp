// Fuzzes the collection rewrite. Each input is the text of a collection file; what the strict
// parse accepts goes through restoreCollectionJson. Besides the sanitizers' findings, a broken
// property stops the run with a trap:
//   - a document without output sources comes back unchanged;
//   - a rewritten document always has a text, and that text parses back to the same document,
//     which holds no "tallyvane_output" source in "sources" or "groups" and has nothing left
//     to restore.
// Seeds: the collection fixtures (tests/fixtures/collections) and the tokens of
// restore_json.dict.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

#include "installer/restore/collection_file.h"
#include "installer/restore/collection_json.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using actions::Json;

using fuzz::check;

bool holdsOutputSource(const Json& document) {
  if (!document.is_object())
    return false;
  for (const char* key : {"sources", "groups"}) {
    const auto array = document.find(key);
    if (array == document.end() || !array->is_array())
      continue;
    for (const Json& source : *array) {
      if (!source.is_object())
        continue;
      const auto id = source.find("id");
      if (id != source.end() && *id == "tallyvane_output")
        return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Json document;
  try {
    document = actions::parseCollection(text);
  } catch (const std::exception&) {
    return 0;
  }
  const Json original = document;
  bool restored = false;
  try {
    restored = actions::restoreCollectionJson(document);
  } catch (const std::exception&) {
    return 0;  // refused: the scan reports it and writes nothing
  }
  if (!restored) {
    check(document == original);
    check(!holdsOutputSource(document));
    return 0;
  }

  std::string written;
  try {
    written = actions::collectionText(document);
  } catch (const std::exception&) {
    check(false);  // the parse accepted only valid UTF-8, and the rewrite adds no strings
  }
  check(!written.empty() && written.back() == '\n');
  Json reread;
  try {
    reread = actions::parseCollection(written);
  } catch (const std::exception&) {
    check(false);
  }
  check(reread == document);
  check(!holdsOutputSource(reread));
  try {
    check(!actions::restoreCollectionJson(reread));
  } catch (const std::exception&) {
    check(false);
  }
  return 0;
}
