/*
 * Keeps the gap and the automatic mode in the open queue and copies both to the settings file. The
 * two commands change the queue first and save afterwards, because saving reads the gap back from
 * the queue.
 */
#include "host/settings.h"

#include "host/core/messages.h"
#include "host/core/settings_file.h"
#include "host/session.h"

namespace host {

std::filesystem::path settingsPath() {
  return dataPath() / "settings.ini";
}

bool readSetting(std::string_view key) {
  return readSettingFrom(settingsPath(), key);
}

std::int64_t readGap() {
  return readGapFrom(settingsPath());
}

void saveSettings(bool automatic) {
  const auto run = currentRun();
  const std::int64_t gapMs = run ? run->queue().gap() : vane::kDefaultGapMs;
  // Stays false when dataPath() throws, so a missing data folder and a failed write end in the
  // same message.
  bool saved = false;
  try {
    saved = writeSettingsFile(settingsPath(), gapMs, automatic);
  } catch (const std::exception&) {  // no data folder
  }
  if (!saved)
    setRuntimeMessage(text::kSettingsSaveFailed);
}

void automatic(bool on) {
  const auto run = currentRun();
  if (!run)
    return;
  run->queue().setAuto(on);
  saveSettings(on);
}

void gap(std::int64_t ms) {
  const auto run = currentRun();
  if (!run)
    return;
  run->queue().setGap(ms);
  saveSettings(run->queue().automatic());
}

}  // namespace host
