/*
 * Checks how the gap and the two on/off settings are read from a small key=value file and written
 * back to it. The reading tests put exact bytes on disk and compare what the reader functions
 * return; the writing tests compare the bytes left on disk afterwards. Text that must match the
 * platform's text mode goes through onDisk first, so one expected string serves each platform.
 * Every test works in a TempDir of its own.
 */
#include "host/core/settings_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/platform.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using tvtest::TempDir;

void writeRaw(const fs::path& path, const std::string& bytes) {
  // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
  // before the next call. Binary mode keeps the line endings as the test chose them.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string readRaw(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// What the platform's text mode puts on disk for "\n".
#ifdef _WIN32
const std::string kEol = "\r\n";
#else
const std::string kEol = "\n";
#endif

// On Windows "a\nb" becomes "a\r\nb"; elsewhere the text comes back unchanged.
std::string onDisk(const std::string& text) {
  std::string out;
  for (const char c : text)
    out += c == '\n' ? kEol : std::string(1, c);
  return out;
}

TEST(SettingsFile, ReadsKeysLineExactly) {
  struct Case {
    const char* content;  // as the text-mode reader sees it
    bool automatic;
    bool first;
    std::int64_t gap;
  };
  // The fallbacks are true, true and 1100. The gaps 500, 1100, 2000 and 3000 are taken, while 750
  // and 1500 fall back to 1100. So does 0500, whose number would do but whose spelling does not
  // match.
  const Case cases[] = {
      {"gap_ms=1100\nautomatic=1\nfirst=0\n", true, false, 1100},
      {"gap_ms=2000\n", true, true, 2000},
      {"gap_ms=500\nautomatic=0\n", false, true, 500},
      {"gap_ms=3000", true, true, 3000},  // no newline at the end
      {"gap_ms=750\n", true, true, 1100},
      {"gap_ms=1500\n", true, true, 1100},
      {"gap_ms=0500\n", true, true, 1100},
      {"gap_ms=2000 \n", true, true, 1100},  // a trailing space
      {"gap_ms= 2000\n", true, true, 1100},
      {"GAP_MS=2000\nAutomatic=0\n", true, true, 1100},
      {"gap_ms=1500\ngap_ms=2000\ngap_ms=500\n", true, true, 2000},  // the first valid line
      {"automatic=0\nautomatic=1\n", false, true, 1100},  // the first line that sets it decides
      {"automatic=1\nautomatic=0\nfirst=0\nfirst=1\n", true, false, 1100},
      {"automatic=yes\nfirst=2\n", true, true, 1100},
      {" automatic=0\nfirst=0 \n", true, true, 1100},
      {"[General]\nautomatic=0\n", false, true, 1100},
      {"", true, true, 1100},
  };
  TempDir dir;
  const fs::path file = dir / "settings.ini";
  for (const Case& c : cases) {
    // Each row overwrites the same file. Opening the stream truncates it, so nothing of a longer
    // earlier row remains.
    writeRaw(file, onDisk(c.content));
    EXPECT_EQ(host::readSettingFrom(file, "automatic"), c.automatic) << c.content;
    EXPECT_EQ(host::readSettingFrom(file, "first"), c.first) << c.content;
    EXPECT_EQ(host::readGapFrom(file), c.gap) << c.content;
  }
}

TEST(SettingsFile, MissingOrUnreadableFileGivesTheDefaults) {
  TempDir dir;
  for (const fs::path& file : {dir / "missing.ini", dir.path()}) {  // absent; a folder
    EXPECT_TRUE(host::readSettingFrom(file, "automatic"));
    EXPECT_TRUE(host::readSettingFrom(file, "first"));
    EXPECT_EQ(host::readGapFrom(file), 1100);
  }
}

TEST(SettingsFile, WritesThreeLinesInTextModeAndReadsThemBack) {
  // No argument stands for "first": both calls give first=0, whereas a file without that line
  // reads as true.
  EXPECT_EQ(host::settingsText(1100, true), "gap_ms=1100\nautomatic=1\nfirst=0\n");
  EXPECT_EQ(host::settingsText(3000, false), "gap_ms=3000\nautomatic=0\nfirst=0\n");

  TempDir dir;
  const fs::path file = dir / "settings.ini";
  // Were the old file written over without being cut, its tail would show up in the byte
  // comparison below.
  writeRaw(file, "old content that is longer than the new file\n");
  ASSERT_TRUE(host::writeSettingsFile(file, 2000, false));
  EXPECT_EQ(readRaw(file), onDisk("gap_ms=2000\nautomatic=0\nfirst=0\n"));
  EXPECT_EQ(host::readGapFrom(file), 2000);
  EXPECT_FALSE(host::readSettingFrom(file, "automatic"));
  EXPECT_FALSE(host::readSettingFrom(file, "first"));
  // Nothing but the file itself is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(SettingsFile, AFailedWriteKeepsTheOldFile) {
  TempDir dir;
  const fs::path file = dir / "settings.ini";
  const std::string old = onDisk("gap_ms=500\nautomatic=0\nfirst=0\n");
  writeRaw(file, old);

  // The temporary file cannot be created: a folder stands in its place.
  fs::path temporary = file;
  // This must be the name the writer builds itself: for process 42, settings.ini.42.tmp. With
  // another name the write would meet no obstacle and succeed.
  temporary += ".";
  temporary += std::to_string(platform::processId()) + ".tmp";
  fs::create_directory(temporary);
  // A file inside keeps the folder from being removed or replaced the way an empty one could be.
  writeRaw(temporary / "inside", "x");
  EXPECT_FALSE(host::writeSettingsFile(file, 2000, true));
  EXPECT_EQ(readRaw(file), old);
  fs::remove_all(temporary);

  // The replace fails: the target is a folder that holds a file.
  const fs::path blocked = dir / "blocked.ini";
  fs::create_directory(blocked);
  writeRaw(blocked / "inside", "x");
  EXPECT_FALSE(host::writeSettingsFile(blocked, 2000, true));
  EXPECT_TRUE(fs::is_directory(blocked));

  // A missing folder.
  EXPECT_FALSE(host::writeSettingsFile(dir / "missing" / "settings.ini", 2000, true));
}

}  // namespace
