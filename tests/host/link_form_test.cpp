// The link form's two fields, byte by byte: what a streamer may type as the new widget's name
// and paste as its link. A link is as long as the form's field counts it, in UTF-16 units.

#include "host/core/link_form.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr char kEnterName[] = "Введите название без ссылки, до 80 символов";
constexpr char kPasteFullLink[] = "Вставьте полную HTTPS-ссылку виджета для OBS";
constexpr char kCheckAddress[] = "Проверьте адрес виджета. Нужна HTTPS-ссылка без логина и пароля";

std::string repeat(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i)
    out += piece;
  return out;
}

struct Case {
  const char* what;
  std::string input;
  const char* message;  // "" when accepted
};

TEST(WidgetName, AcceptsUpTo240BytesOfAnythingButBlanksAndLinks) {
  const std::string cyrillic = "\xD0\x96";  // one letter, two bytes
  const Case cases[] = {
      {"80 Cyrillic letters, 160 bytes", repeat(cyrillic, 80), ""},
      {"120 Cyrillic letters, 240 bytes", repeat(cyrillic, 120), ""},
      {"121 Cyrillic letters, 242 bytes", repeat(cyrillic, 121), kEnterName},
      {"240 ASCII letters", repeat("a", 240), ""},
      {"241 ASCII letters", repeat("a", 241), kEnterName},
      {"empty", "", kEnterName},
      {"spaces and tabs only", " \t  \t", kEnterName},
      {"line breaks only", "\r\n\n", kEnterName},
      {"a space inside", "Coinlark alerts", ""},
      {"leading and trailing spaces kept", "  Alerts  ", ""},
      {"a link", "https://alerts.example", kEnterName},
      {"a scheme-less separator", "a://b", kEnterName},
      {"a colon and slashes apart", "Alerts: 1/2", ""},
      {"a non-breaking space only", "\xC2\xA0", ""},
      // OBS keeps a name up to its first NUL; no name needs a control byte.
      {"a NUL first", std::string("\0name", 5), kEnterName},
      {"a NUL inside", std::string("Ale\0rts", 7), kEnterName},
      {"a tab inside", "Ale\trts", kEnterName},
      {"a line feed at the end", "Alerts\n", kEnterName},
      {"0x01", "Ale\x01rts", kEnterName},
      {"0x1f", "Ale\x1frts", kEnterName},
      {"DEL", "Ale\x7frts", kEnterName},
      {"0x80 and above are UTF-8", "\xD0\x90\xE2\x86\x91", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(host::checkWidgetName(c.input), c.message) << c.what;
}

TEST(WidgetLink, OnlyAFullHttpsLinkWithoutLoginOrWhitespace) {
  const std::string longPath = "https://alerts.example/" + repeat("a", 8192 - 23);
  ASSERT_EQ(longPath.size(), 8192u);
  // Cyrillic path segments: one UTF-16 unit and two bytes a letter; 8192 units, 15194 bytes.
  const std::string cyrillicPath = "https://alerts.example/" + repeat("виджет/", 1167);
  ASSERT_EQ(cyrillicPath.size(), 15194u);
  // Outside the Basic Multilingual Plane: two UTF-16 units and four bytes a character.
  const std::string emojiPath = "https://alerts.example/" + repeat("🔔", 4084);
  const Case cases[] = {
      {"shortest: a two-byte host", "https://ab", ""},
      {"nine bytes", "https://a", kPasteFullLink},
      {"scheme alone", "https://", kPasteFullLink},
      {"8192 ASCII characters", longPath, ""},
      {"8193 ASCII characters", longPath + "a", kPasteFullLink},
      {"8192 units with Cyrillic segments", cyrillicPath, ""},
      {"8193 units with Cyrillic segments", cyrillicPath + "ж", kPasteFullLink},
      {"8192 units with surrogate pairs", emojiPath + "a", ""},
      {"8193 units with surrogate pairs", emojiPath + "🔔", kPasteFullLink},
      {"http", "http://alerts.example/w", kPasteFullLink},
      {"upper-case scheme", "HTTPS://alerts.example/w", kPasteFullLink},
      {"leading space", " https://alerts.example/w", kPasteFullLink},
      {"trailing line feed", "https://alerts.example/w\n", kPasteFullLink},
      {"carriage return inside", "https://alerts.example/\rw", kPasteFullLink},
      {"tab inside", "https://alerts.example/\tw", kPasteFullLink},
      {"space in the query", "https://alerts.example/w?a=b c", kPasteFullLink},
      {"a port", "https://alerts.example:8443/widget", ""},
      {"a port and nothing else", "https://alerts.example:8443", ""},
      {"host starts with a colon", "https://:8443/widget", kCheckAddress},
      {"empty host before the path", "https:///widget", kCheckAddress},
      {"empty host before the query", "https://?token=1", kCheckAddress},
      {"empty host before the fragment", "https://#alerts", kCheckAddress},
      {"login and password", "https://user:secret@alerts.example/w", kCheckAddress},
      {"login only", "https://user@alerts.example/w", kCheckAddress},
      {"@ in the path", "https://alerts.example/w/@streamer", ""},
      {"@ in the query", "https://alerts.example?user=a@b", ""},
      {"@ in the fragment", "https://alerts.example#a@b", ""},
      {"backslash in the path", "https://alerts.example/w\\x", kCheckAddress},
      {"backslash ending the host", "https://evil.example\\@alerts.example/w", kCheckAddress},
      {"query with a token", "https://alerts.example/widget/alerts?token=ab12", ""},
      // OBS would store the link up to a NUL: "https://" here, past the duplicate check.
      {"a NUL after the scheme", std::string("https://\0evil.example/x", 23), kPasteFullLink},
      {"a NUL in the path", std::string("https://alerts.example/w\0x", 26), kPasteFullLink},
      {"0x01 in the path", "https://alerts.example/\x01w", kPasteFullLink},
      {"0x1b in the host", "https://alerts\x1b.example/w", kPasteFullLink},
      {"DEL in the query", "https://alerts.example/w?a=\x7f", kPasteFullLink},
      {"UTF-8 in the path", "https://alerts.example/\xD0\x90", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(host::checkWidgetLink(c.input), c.message) << c.what;
}

}  // namespace
