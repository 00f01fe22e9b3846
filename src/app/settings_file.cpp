/*
 * Carries the settings between a SettingsValues and an INI file, one key at a time. Neither
 * reading nor writing calls the delay check, so a caller that wants a valid delay has to ask for
 * it separately.
 */
#include "app/settings_file.h"

#include "platform/convert.h"
#include "platform/ini_file.h"

namespace fw {

SettingsValues ReadSettingsFile(const std::string& path, const SettingsValues& before) {
  const TIniFile ini(path);
  SettingsValues values;
  values.working_folder = ini.ReadString(kSettingsWindowsSection, kSettingsWorkDirKey, "");
  values.offer_picture_on_add =
      ini.ReadInteger(kSettingsWindowsSection, kSettingsAddKey, before.offer_picture_on_add ? 1 : 0) != 0;
  values.default_delay = ini.ReadString(kSettingsFrameSection, kSettingsDelayKey, "");
  values.default_method = ini.ReadInteger(kSettingsFrameSection, kSettingsMethodKey, before.default_method);
  // These corrections come after the reads because `before` can supply a bad value too: with no
  // "Posl" key and a previous method of -1, the result is 0.
  if (values.default_delay.empty()) values.default_delay = kFallbackDefaultDelay;
  if (values.default_method < 0 || values.default_method > 3) values.default_method = 0;
  return values;
}

void WriteSettingsFile(const std::string& path, const SettingsValues& values) {
  TIniFile ini(path);
  ini.WriteString(kSettingsWindowsSection, kSettingsWorkDirKey, values.working_folder);
  ini.WriteString(kSettingsWindowsSection, kSettingsAddKey, values.offer_picture_on_add ? "1" : "0");
  ini.WriteString(kSettingsFrameSection, kSettingsDelayKey, values.default_delay);
  ini.WriteInteger(kSettingsFrameSection, kSettingsMethodKey, values.default_method);
}

bool IsValidDefaultDelay(const std::string& text) {
  int32_t value = 0;
  // The range is tested only once the conversion has succeeded: "65536" converts but is refused.
  return TryStrToInt(text, value) && value >= 0 && value <= kMaxDefaultDelay;
}

}  // namespace fw
