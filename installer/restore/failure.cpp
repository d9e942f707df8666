#include "installer/restore/failure.h"

#ifdef _WIN32
#include <windows.h>

#include <climits>
#endif

namespace actions {

std::string displayPath(const std::filesystem::path& path) {
#ifdef _WIN32
  const std::u8string utf8 = path.u8string();
  return {utf8.begin(), utf8.end()};
#else
  return path.native();
#endif
}

#ifdef _WIN32
std::wstring toUtf16(std::string_view text) {
  if (text.empty())
    return {};
  if (text.size() > INT_MAX)
    throw std::runtime_error("text too long");
  const int size = static_cast<int>(text.size());
  const int length =
      ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (length <= 0)
    throw std::runtime_error("invalid UTF-8");
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
  return wide;
}
#endif

// what() is the whole message in UTF-8: the text followed by the path.
Failure::Failure(const char* text, const std::filesystem::path& path)
    : std::runtime_error(std::string(text) + displayPath(path)),
      text_(text),
      path_(path)
#ifdef _WIN32
      ,
      message_(toUtf16(text_) + path.native())
#endif
{
}

}  // namespace actions
