#include "host/core/link_form.h"

#include "host/core/messages.h"
#include "platform/utf16.h"

namespace host {
namespace {

// A byte below 0x20 or DEL: OBS stores text up to a NUL, and no name or link needs the others.
bool holdsControlByte(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f)
      return true;
  }
  return false;
}

}  // namespace

std::string checkWidgetName(std::string_view name) {
  const bool blank = name.find_first_not_of(" \t\n\r") == std::string_view::npos;
  if (name.empty() || name.size() > kNameMaxBytes || blank || holdsControlByte(name) ||
      name.find("://") != std::string_view::npos)
    return text::kEnterName;
  return {};
}

std::string checkWidgetLink(std::string_view link) {
  constexpr std::string_view scheme = "https://";
  // A link has no more UTF-16 code units than bytes: only a longer one is converted to count.
  const bool tooLong =
      link.size() > kLinkMaxUnits && platform::toUtf16(link).size() > kLinkMaxUnits;
  if (tooLong || link.size() < kLinkMinBytes || !link.starts_with(scheme) ||
      link.find(' ') != std::string_view::npos || holdsControlByte(link))
    return text::kPasteFullLink;
  // The authority: from just after the scheme to the first "/", "?" or "#", or to the end.
  const std::size_t end = link.find_first_of("/?#", scheme.size());
  const std::string_view authority = link.substr(scheme.size(), end - scheme.size());
  if (authority.empty() || authority.front() == ':' ||
      authority.find('@') != std::string_view::npos || link.find('\\') != std::string_view::npos)
    return text::kCheckAddress;
  return {};
}

}  // namespace host
