// The two fields of the control window's link form, checked before OBS is touched: the new
// widget's name and the HTTPS link its donation service gives for OBS. The name's length counts
// bytes of UTF-8; the link's counts UTF-16 code units, as its field in the window and the dock
// does, so that the check refuses exactly the links the field cannot hold. Nothing is trimmed.
// Both return the message for the user, or an empty string.

#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace host {

inline constexpr std::size_t kNameMaxBytes = 240;   // 80 characters of at most 3 bytes
inline constexpr std::size_t kLinkMaxUnits = 8192;  // UTF-16 code units: the link field's limit
inline constexpr std::size_t kLinkMinBytes = 10;    // "https://" and a two-byte host

// Refuses an empty name, one over kNameMaxBytes, one of spaces only, one holding a control
// byte (below 0x20, or 0x7f: tabs, line breaks and NUL among them), and one holding "://" (a
// link pasted into the wrong field).
std::string checkWidgetName(std::string_view name);

// Refuses anything but a full https:// link of at most kLinkMaxUnits UTF-16 code units (an
// ill-formed byte sequence counting as the one U+FFFD it becomes) without spaces and control
// bytes (as the name), and one whose host part is empty, starts with a port or carries a login
// or password ("@"), or that holds a backslash. A link with a login or password is therefore
// never stored.
std::string checkWidgetLink(std::string_view link);

}  // namespace host
