#include "installer/restore/collection_file.h"

#include <algorithm>
#include <stdexcept>

namespace actions {
namespace {

// Whether `name` ends in `suffix` (lower-case ASCII) without regard to ASCII case, with at
// least one character before it. Only ASCII letters can lower to the suffix's letters.
template <typename Char>
bool endsWithFolded(const std::basic_string<Char>& name, std::string_view suffix) {
  if (name.size() <= suffix.size())
    return false;
  const std::size_t start = name.size() - suffix.size();
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    Char c = name[start + i];
    if (c >= 'A' && c <= 'Z')
      c = static_cast<Char>(c - 'A' + 'a');
    if (c != static_cast<Char>(suffix[i]))
      return false;
  }
  return true;
}

}  // namespace

bool isCollectionFileName(const std::filesystem::path& name) {
  const auto& native = name.native();
  return endsWithFolded(native, ".json") || endsWithFolded(native, ".json.bak");
}

bool holdsOutputMarker(std::string_view text) {
  return text.find(kOutputMarker) != std::string_view::npos;
}

Json parseCollection(std::string_view text) {
  Json document;
  DocumentBuilder builder(document);
  Json::sax_parse(text, &builder, nlohmann::detail::input_format_t::json, /*strict=*/true,
                  /*ignore_comments=*/false);
  return document;
}

std::string collectionText(const Json& document) {
  return document.dump(2, ' ', /*ensure_ascii=*/false, Json::error_handler_t::strict) + "\n";
}

}  // namespace actions
