// UTF-8 <-> UTF-16 for the control window. The plugin keeps text in UTF-8; the window's
// controls take UTF-16. widen and narrow are platform::toUtf16 and platform::toUtf8 (see
// platform/utf16.h: ill-formed input becomes U+FFFD, as Windows converts).

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/utf16.h"

namespace ui {

inline std::u16string widen(std::string_view utf8) {
  return platform::toUtf16(utf8);
}
inline std::string narrow(std::u16string_view utf16) {
  return platform::toUtf8(utf16);
}

// A number in plain decimal, without grouping.
std::u16string decimal(std::uint64_t value);
std::u16string decimal(std::int64_t value);

}  // namespace ui
