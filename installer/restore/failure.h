// The restore's and the custom actions' only own exception: a message for the user, made of one
// of the texts of messages.h and, for most, the path of the file or folder concerned.

#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace actions {

class Failure : public std::runtime_error {
 public:
  explicit Failure(const char* text, const std::filesystem::path& path = {});

  // The fixed text (UTF-8) and the path appended to it, kept apart so that a Windows shell can
  // build the UTF-16 message from the text and the path's native wide form.
  const std::string& text() const { return text_; }
  const std::filesystem::path& path() const { return path_; }

#ifdef _WIN32
  // The whole message in UTF-16, as Windows shows it: the text followed by the path's native
  // wide form.
  const std::wstring& message() const {
    return message_;
  }
#endif

 private:
  std::string text_;
  std::filesystem::path path_;
#ifdef _WIN32
  std::wstring message_;
#endif
};

// The path as UTF-8 text: POSIX keeps a path's bytes as they are, Windows converts its UTF-16.
std::string displayPath(const std::filesystem::path& path);

}  // namespace actions
