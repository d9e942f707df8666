// UTF-8 <-> UTF-16 as Windows converts with CP_UTF8 and no flags, checked against the system's
// own conversion in the Windows tree.

#include "platform/utf16.h"

#include <gtest/gtest.h>

#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using namespace std::string_literals;

struct WidenCase {
  const char* what;
  std::string utf8;
  std::u16string utf16;
  bool againstWine;  // Wine converts it as Windows does
};

// Every maximal subpart of an ill-formed sequence becomes one U+FFFD: a lead byte with the
// continuation bytes that may follow it, cut short, counts as one; a byte that can start
// nothing (continuation, C0, C1, F5 to FF) counts alone.
const WidenCase kWidenCases[] = {
    {"empty", "", u"", true},
    {"ASCII", "Alerts 42", u"Alerts 42", true},
    {"an inner NUL", "a\0b"s, u"a\0b"s, true},
    {"Cyrillic, two bytes each", "Донаты", u"Донаты", true},
    {"middle dot and arrows", "·↑↓—…", u"\u00B7\u2191\u2193\u2014\u2026", true},
    {"U+FFFF", "\xEF\xBF\xBF", u"\uFFFF", true},
    {"four bytes become a pair", "\xF0\x9F\x98\x80", u"\U0001F600", true},
    {"U+10FFFF", "\xF4\x8F\xBF\xBF", u"\U0010FFFF", true},
    {"a lone continuation byte", "a\x80z", u"a\uFFFDz", true},
    {"bytes that start nothing", "\xF5\xFE\xFF", u"\uFFFD\uFFFD\uFFFD", true},
    {"a lead followed by ASCII",
     "\xD0"
     "A",
     u"\uFFFD"
     "A",
     true},
    {"overlong NUL", "\xC0\x80", u"\uFFFD\uFFFD", true},
    {"overlong three bytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD", false},
    {"an encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", false},
    {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", false},
    {"cut short at the end", "ab\xE2\x82", u"ab\uFFFD", true},
    {"four bytes cut short at the end", "\xF0\x9F\x98", u"\uFFFD", true},
    {"cut short before ASCII",
     "\xE2\x82"
     "A",
     u"\uFFFD"
     "A",
     true},
    {"cut short before ASCII at the end",
     "\xF0"
     "A",
     u"\uFFFD"
     "A",
     false},
    {"cut short before a whole sequence", "\xE2\x82\xE2\x82\xAC", u"\uFFFD\u20AC", true},
};

struct NarrowCase {
  const char* what;
  std::u16string utf16;
  std::string utf8;
};

const NarrowCase kNarrowCases[] = {
    {"empty", u"", ""},
    {"ASCII with an inner NUL", u"a\0b"s, "a\0b"s},
    {"Cyrillic", u"Очередь", "Очередь"},
    {"U+FFFF", u"\uFFFF", "\xEF\xBF\xBF"},
    {"a pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
    {"a lone high surrogate", u"a\xD83Dz", "a\xEF\xBF\xBDz"},
    {"a high surrogate at the end", u"a\xD83D", "a\xEF\xBF\xBD"},
    {"a lone low surrogate", u"\xDE00", "\xEF\xBF\xBD"},
    {"a pair in the wrong order", u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"two highs and a low", u"\xD83D\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
};

TEST(ToUtf16, ReplacesEachMaximalIllFormedSubpart) {
  for (const WidenCase& c : kWidenCases)
    EXPECT_EQ(platform::toUtf16(c.utf8), c.utf16) << c.what;
}

TEST(ToUtf8, ReplacesEachUnpairedSurrogate) {
  for (const NarrowCase& c : kNarrowCases)
    EXPECT_EQ(platform::toUtf8(c.utf16), c.utf8) << c.what;
}

TEST(ToUtf8, ToUtf16GivesBackWhatToUtf8Wrote) {
  for (const WidenCase& c : kWidenCases) {
    if (c.utf16.find(u'\uFFFD') == std::u16string::npos) {
      EXPECT_EQ(platform::toUtf16(platform::toUtf8(c.utf16)), c.utf16) << c.what;
    }
  }
}

#ifdef _WIN32
std::u16string windowsWiden(const std::string& utf8) {
  const int length = static_cast<int>(utf8.size());
  const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(units), L'\0');
  if (units > 0)
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, out.data(), units);
  return {out.begin(), out.end()};
}

std::string windowsNarrow(const std::u16string& utf16) {
  const std::wstring wide(utf16.begin(), utf16.end());
  const int length = static_cast<int>(wide.size());
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(bytes), '\0');
  if (bytes > 0)
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, out.data(), bytes, nullptr, nullptr);
  return out;
}

// The system's own conversion, on the rows where Wine decodes as Windows does. Wine takes a
// lead byte and its first continuation byte together even when that pair can begin no
// character (E0 80, ED A0, F4 90), and a sequence cut short near the input's end swallows the
// bytes after it ("F0 41" gives one U+FFFD, the letter lost); Windows gives one U+FFFD per
// maximal subpart, as platform::toUtf16 does, so those rows are left out here.
TEST(ToUtf16, AgreesWithMultiByteToWideChar) {
  for (const WidenCase& c : kWidenCases) {
    if (c.againstWine) {
      EXPECT_EQ(platform::toUtf16(c.utf8), windowsWiden(c.utf8)) << c.what;
    }
  }
}

TEST(ToUtf8, AgreesWithWideCharToMultiByte) {
  for (const NarrowCase& c : kNarrowCases)
    EXPECT_EQ(platform::toUtf8(c.utf16), windowsNarrow(c.utf16)) << c.what;
}

// Windows' wide characters are UTF-16 code units: the wide forms convert alike.
TEST(ToWide, ConvertsAsToUtf16) {
  for (const WidenCase& c : kWidenCases)
    EXPECT_EQ(platform::toWide(c.utf8), std::wstring(c.utf16.begin(), c.utf16.end())) << c.what;
  for (const NarrowCase& c : kNarrowCases)
    EXPECT_EQ(platform::fromWide(std::wstring(c.utf16.begin(), c.utf16.end())), c.utf8) << c.what;
}
#endif

}  // namespace
