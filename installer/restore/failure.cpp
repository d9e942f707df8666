#include "installer/restore/failure.h"

#include "platform/utf16.h"

namespace actions {

std::string displayPath(const std::filesystem::path& path) {
#ifdef _WIN32
  const std::u8string utf8 = path.u8string();
  return {utf8.begin(), utf8.end()};
#else
  return path.native();
#endif
}

// what() is the whole message in UTF-8: the text followed by the path.
Failure::Failure(const char* text, const std::filesystem::path& path)
    : std::runtime_error(std::string(text) + displayPath(path)),
      text_(text),
      path_(path)
#ifdef _WIN32
      ,
      message_(platform::toWide(text_) + path.native())
#endif
{
}

}  // namespace actions
