// UTF-8 <-> UTF-16, the one conversion of the code base: the plugin keeps text in UTF-8, Windows
// takes UTF-16. Pure (no system call), in both trees. Both directions behave as
// MultiByteToWideChar / WideCharToMultiByte with CP_UTF8 and flags 0: every maximal subpart of
// an ill-formed byte sequence (the longest start of a well-formed sequence, or else one byte)
// becomes one U+FFFD, and so does every unpaired surrogate on the way back. Empty gives empty.

#pragma once

#include <string>
#include <string_view>

namespace platform {

std::u16string toUtf16(std::string_view utf8);
std::string toUtf8(std::u16string_view utf16);

#ifdef _WIN32
// The same with Windows' wide characters, which are UTF-16 code units there.
std::wstring toWide(std::string_view utf8);
std::string fromWide(std::wstring_view utf16);
#endif

}  // namespace platform
