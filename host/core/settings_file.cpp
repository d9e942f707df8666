/*
 * Reads and writes the settings as plain text, with no parser: each reader builds the exact lines
 * it would accept and compares them with the file's lines. The writer's text must therefore keep
 * the same spelling as the readers' patterns.
 */
#include "host/core/settings_file.h"

#include <fstream>
#include <string>

#include "platform/platform.h"
#include "queue/queue.h"

namespace host {

bool readSettingFrom(const std::filesystem::path& file, std::string_view key) {
  std::ifstream in(file);
  if (!in)
    return true;
  const std::string on = std::string(key) + "=1";
  const std::string off = std::string(key) + "=0";
  std::string line;
  while (std::getline(in, line)) {
    if (line == on)
      return true;
    if (line == off)
      return false;
  }
  return true;
}

std::int64_t readGapFrom(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  while (in && std::getline(in, line)) {
    for (const std::int64_t gap : vane::kGapChoicesMs) {
      if (line == "gap_ms=" + std::to_string(gap))
        return gap;
    }
  }
  return vane::kDefaultGapMs;
}

std::string settingsText(std::int64_t gapMs, bool automatic) {
  // The gap is not checked here: one outside vane::kGapChoicesMs would be written, yet read back
  // as the default.
  return "gap_ms=" + std::to_string(gapMs) + "\nautomatic=" + (automatic ? "1" : "0") +
         "\nfirst=0\n";
}

bool writeSettingsFile(const std::filesystem::path& file, std::int64_t gapMs, bool automatic) {
  std::filesystem::path temporary = file;
  // The process id keeps two running processes from writing the same temporary file.
  temporary += "." + std::to_string(platform::processId()) + ".tmp";
  {
    std::ofstream out(temporary, std::ios::out | std::ios::trunc);  // text mode
    if (!out)
      return false;
    out << settingsText(gapMs, automatic);
    // Closing flushes the buffer, so a full disk may show only now; the state is tested after it.
    out.close();
    if (out.fail())
      return false;
  }
  // The result of replaceFile converts to true on failure, hence the negation.
  return !platform::replaceFile(temporary, file);
}

}  // namespace host
