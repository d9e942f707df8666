// The settings file's format: lines of key=value, read line-exactly.
//
// A line counts only when it equals the expected text byte for byte once its line end is
// removed: keys are case sensitive, nothing is trimmed, and values other than the listed ones
// are not parsed. The first line that sets a key decides. A file that cannot be opened reads
// as empty, so every key takes its default. The file is written and read in the platform's
// text mode: CR LF on disk on Windows.

#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "queue/queue.h"

namespace host {

// "automatic" and "first": true for a line key=1, false for key=0, true when no line sets it.
bool readSettingFrom(const std::filesystem::path& file, std::string_view key);

// The first line gap_ms=<one of vane::kGapChoicesMs> gives that number; otherwise
// vane::kDefaultGapMs.
std::int64_t readGapFrom(const std::filesystem::path& file);

// The whole file as the plugin writes it: "gap_ms=<gap>\nautomatic=<1|0>\nfirst=0\n".
std::string settingsText(std::int64_t gapMs, bool automatic);

// Writes settingsText to `file` + ".<process id>.tmp", then moves it over `file` in one
// written-through replace. Returns false when the temporary file cannot be created, written
// or closed (it is left where it is) or when the replace fails; `file` is unchanged then.
bool writeSettingsFile(const std::filesystem::path& file, std::int64_t gapMs, bool automatic);

}  // namespace host
