// UTF-8 <-> UTF-16 as Windows converts with CP_UTF8 and no flags: every maximal subpart of an
// ill-formed byte sequence (the longest start of a well-formed sequence, or else one byte)
// becomes one U+FFFD; on the way back every unpaired surrogate becomes U+FFFD.

#include "platform/utf16.h"

namespace platform {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

// The bytes that may follow a lead byte: the count, and the range of the first of them (the
// others are always 0x80 to 0xBF). Leads C0, C1 and F5 to FF, and continuation bytes, start
// nothing.
struct Lead {
  int following = -1;
  unsigned char low = 0x80, high = 0xBF;
};

Lead leadOf(unsigned char byte) {
  if (byte >= 0xC2 && byte <= 0xDF)
    return {1};
  if (byte == 0xE0)
    return {2, 0xA0, 0xBF};  // no overlong forms
  if (byte == 0xED)
    return {2, 0x80, 0x9F};  // no surrogates
  if (byte >= 0xE1 && byte <= 0xEF)
    return {2};
  if (byte == 0xF0)
    return {3, 0x90, 0xBF};  // no overlong forms
  if (byte >= 0xF1 && byte <= 0xF3)
    return {3};
  if (byte == 0xF4)
    return {3, 0x80, 0x8F};  // nothing above U+10FFFF
  return {};
}

void appendCodePoint(std::u16string& out, char32_t code) {
  if (code < 0x10000) {
    out.push_back(static_cast<char16_t>(code));
    return;
  }
  code -= 0x10000;
  out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
  out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
}

}  // namespace

std::u16string toUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  std::size_t at = 0;
  while (at < utf8.size()) {
    const auto byte = static_cast<unsigned char>(utf8[at++]);
    if (byte < 0x80) {
      out.push_back(byte);
      continue;
    }
    const Lead lead = leadOf(byte);
    if (lead.following < 0) {
      out.push_back(kReplacement);
      continue;
    }
    char32_t code = byte & (0x3F >> lead.following);
    unsigned char low = lead.low, high = lead.high;
    int taken = 0;
    while (taken < lead.following && at < utf8.size()) {
      const auto next = static_cast<unsigned char>(utf8[at]);
      if (next < low || next > high)
        break;  // the bytes so far are the maximal subpart; `next` starts afresh
      code = (code << 6) | (next & 0x3F);
      low = 0x80;
      high = 0xBF;
      ++at;
      ++taken;
    }
    if (taken == lead.following)
      appendCodePoint(out, code);
    else
      out.push_back(kReplacement);
  }
  return out;
}

std::string toUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size() * 3);
  auto put = [&out](char32_t value) { out.push_back(static_cast<char>(value)); };
  for (std::size_t at = 0; at < utf16.size(); ++at) {
    char32_t code = utf16[at];
    if (code >= 0xD800 && code <= 0xDFFF) {
      const bool paired = code <= 0xDBFF && at + 1 < utf16.size() && utf16[at + 1] >= 0xDC00 &&
                          utf16[at + 1] <= 0xDFFF;
      if (paired)
        code = 0x10000 + ((code - 0xD800) << 10) + (utf16[++at] - 0xDC00);
      else
        code = kReplacement;
    }
    if (code < 0x80) {
      put(code);
    } else if (code < 0x800) {
      put(0xC0 | (code >> 6));
      put(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      put(0xE0 | (code >> 12));
      put(0x80 | ((code >> 6) & 0x3F));
      put(0x80 | (code & 0x3F));
    } else {
      put(0xF0 | (code >> 18));
      put(0x80 | ((code >> 12) & 0x3F));
      put(0x80 | ((code >> 6) & 0x3F));
      put(0x80 | (code & 0x3F));
    }
  }
  return out;
}

#ifdef _WIN32
std::wstring toWide(std::string_view utf8) {
  const std::u16string utf16 = toUtf16(utf8);
  return {utf16.begin(), utf16.end()};
}

std::string fromWide(std::wstring_view utf16) {
  return toUtf8(std::u16string(utf16.begin(), utf16.end()));
}
#endif

}  // namespace platform
