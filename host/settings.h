// The per-user settings: the silence gap and automatic showing, carried from one session to
// the next in data folder / "settings.ini" (format in settings_file.h), plus the first-start
// marker. The values live in the open queue; the file is read when a session opens and
// rewritten when the user changes one of them and once after OBS has finished loading.
// Everything here runs on OBS's user-interface thread.

#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "host/commands.h"

namespace host {

std::filesystem::path settingsPath();

// "automatic" or "first"; true unless the file says key=0.
bool readSetting(std::string_view key);
std::int64_t readGap();

// Writes the whole file: the open queue's gap (vane::kDefaultGapMs without a session) and
// `automatic`.
// A failure leaves "Не удалось сохранить настройки" in the runtime message.
void saveSettings(bool automatic);

// automatic(on) and gap(ms), the control window's commands, are declared in commands.h.

}  // namespace host
