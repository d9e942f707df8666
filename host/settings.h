// The per-user settings: the silence gap and automatic showing, carried from one session to
// the next in data folder / "settings.ini" (format in settings_file.h), plus the first-start
// marker. The values live in the open queue; the file is read when a session opens and
// rewritten when the user changes one of them and once after OBS has finished loading.
// Everything here runs on OBS's user-interface thread.

#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace host {

std::filesystem::path settingsPath();

// "automatic" or "first"; true unless the file says key=0.
bool readSetting(std::string_view key);
std::int64_t readGap();

// Writes the whole file: the open queue's gap (1100 without a session) and `automatic`.
// A failure leaves "Не удалось сохранить настройки" in the runtime message.
void saveSettings(bool automatic);

// Control-window commands; they do nothing while no session is open. The queue takes the new
// value first, so a failed save leaves the session working with it.
void automatic(bool on);
void gap(std::int64_t ms);

}  // namespace host
