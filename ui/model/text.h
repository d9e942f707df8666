// UTF-8 <-> UTF-16 for the control window. The plugin keeps text in UTF-8; the window's
// controls take UTF-16. Both directions behave as MultiByteToWideChar / WideCharToMultiByte
// with CP_UTF8 and flags 0: a byte sequence that is not UTF-8 becomes U+FFFD, and so does a
// lone surrogate on the way back. Empty gives empty.

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ui {

std::u16string widen(std::string_view utf8);
std::string narrow(std::u16string_view utf16);

// A number in plain decimal, without grouping.
std::u16string decimal(std::uint64_t value);
std::u16string decimal(std::int64_t value);

}  // namespace ui
