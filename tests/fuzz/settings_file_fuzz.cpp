// Fuzzes the settings file's reader. Each input is the bytes of a settings file, written into a
// scratch folder of this process and read as the plugin reads it: "automatic", "first" and the
// gap. Besides the sanitizers' findings, a broken property stops the run with a trap:
//   - each key reads as the first line equal, byte for byte, to "<key>=1" or "<key>=0" says,
//     true without one; the gap as the first line "gap_ms=<one of the choices>" says, the
//     default without one (lines as std::getline splits them: at each line feed, a last line
//     without one counts when it is not empty);
//   - the plugin's own text in front of the bytes decides every key, whatever follows;
//   - what was read, written with writeSettingsFile, reads back the same ("first" as 0).
// Seeds: corpus/settings_file.

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "host/core/settings_file.h"
#include "queue/queue.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

namespace fs = std::filesystem;

using fuzz::check;

const fs::path& scratch() {
  return fuzz::scratch("tallyvane-settings-fuzz");
}

void writeBytes(const fs::path& file, std::string_view bytes) {
  fuzz::writeBytes(file, bytes.data(), bytes.size());
}

struct Settings {
  bool automatic = true;
  bool first = true;
  std::int64_t gapMs = vane::kDefaultGapMs;

  bool operator==(const Settings&) const = default;
};

Settings read(const fs::path& file) {
  return {host::readSettingFrom(file, "automatic"), host::readSettingFrom(file, "first"),
          host::readGapFrom(file)};
}

// The format, from the bytes alone.
std::vector<std::string_view> lines(std::string_view bytes) {
  std::vector<std::string_view> out;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    out.push_back(bytes.substr(0, end));
    bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
  }
  return out;
}

Settings expected(std::string_view bytes) {
  Settings s;
  bool automaticSet = false, firstSet = false, gapSet = false;
  for (const std::string_view line : lines(bytes)) {
    if (!automaticSet && (line == "automatic=1" || line == "automatic=0")) {
      automaticSet = true;
      s.automatic = line.back() == '1';
    }
    if (!firstSet && (line == "first=1" || line == "first=0")) {
      firstSet = true;
      s.first = line.back() == '1';
    }
    for (const std::int64_t gap : vane::kGapChoicesMs) {
      if (!gapSet && line == "gap_ms=" + std::to_string(gap)) {
        gapSet = true;
        s.gapMs = gap;
      }
    }
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const fs::path file = scratch() / "settings.ini";

  writeBytes(file, bytes);
  const Settings got = read(file);
  check(std::find(vane::kGapChoicesMs.begin(), vane::kGapChoicesMs.end(), got.gapMs) !=
        vane::kGapChoicesMs.end());
  check(got == expected(bytes));

  // The plugin's text first: a gap and a mode chosen by the input's length.
  const std::int64_t gap = vane::kGapChoicesMs[size % vane::kGapChoicesMs.size()];
  const bool automatic = size % 8 < 4;
  writeBytes(file, host::settingsText(gap, automatic) + std::string(bytes));
  check(read(file) == Settings{automatic, false, gap});

  const fs::path written = scratch() / "written.ini";
  check(host::writeSettingsFile(written, got.gapMs, got.automatic));
  check(read(written) == Settings{got.automatic, false, got.gapMs});
  return 0;
}
