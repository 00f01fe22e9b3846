#include "app/editor/settings_file.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <filesystem>
#include <system_error>

#include "gif/gif_save.h"
#include "platform/convert.h"
#include "platform/ini_file.h"

namespace fw {

SettingsValues DefaultSettingsValues() { return SettingsValues{"", false, kFallbackDefaultDelay, 0}; }

SettingsValues ReadSettingsFile(const std::string& path, const SettingsValues& before) {
  const TIniFile ini(path);
  SettingsValues values;
  values.working_folder = ini.ReadString(kSettingsWindowsSection, kSettingsWorkDirKey, "");
  values.offer_picture_on_add =
      ini.ReadInteger(kSettingsWindowsSection, kSettingsAddKey, before.offer_picture_on_add ? 1 : 0) != 0;
  values.default_delay = ini.ReadString(kSettingsFrameSection, kSettingsDelayKey, "");
  values.default_method = ini.ReadInteger(kSettingsFrameSection, kSettingsMethodKey, before.default_method);
  if (values.default_delay.empty()) values.default_delay = kFallbackDefaultDelay;
  if (values.default_method < 0 || values.default_method > 3) values.default_method = 0;
  values.reduction = ini.ReadString(kSettingsSaveSection, kSettingsReductionKey, "histogram");
  if (std::find(std::begin(kReductionNames), std::end(kReductionNames), values.reduction) == std::end(kReductionNames)) {
    values.reduction = "histogram";
  }
  values.dither = ini.ReadInteger(kSettingsSaveSection, kSettingsDitherKey, 0) != 0;
  values.optimize = ini.ReadInteger(kSettingsSaveSection, kSettingsOptimizeKey, 0) != 0;
  return values;
}

// The names are listed in the order of ReductionMethod.
static_assert(std::size(kReductionNames) == size_t(ReductionMethod::ReduceQuality) + 1);

GifSaveOptions SaveOptionsOf(const SettingsValues& values) {
  GifSaveOptions options;
  for (size_t i = 0; i < std::size(kReductionNames); ++i) {
    if (values.reduction == kReductionNames[i]) options.reduction = ReductionMethod(i);
  }
  options.dither = values.dither;
  options.optimize = values.optimize;
  return options;
}

std::string UserSettingsFilePath(const std::string& xdg_config_home, const std::string& home) {
  // XDG_CONFIG_HOME must be an absolute path; a relative value is ignored.
  std::string base = xdg_config_home;
  if (base.empty() || base.front() != '/') base = home + "/.config";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/framewell/" + kSettingsFileName;
}

std::string SettingsFilePath(const SettingsPlace& place) {
  const bool writable =
      place.folder_writable ? place.folder_writable(place.executable_folder) : IsWritableFolder(place.executable_folder);
  // Without a home folder there is no user configuration folder either; the
  // executable's folder is then the only place left (writing may fail there
  // and says so).
  if (writable || (place.home.empty() && (place.xdg_config_home.empty() || place.xdg_config_home.front() != '/'))) {
    return place.executable_folder + "/" + kSettingsFileName;
  }
  return UserSettingsFilePath(place.xdg_config_home, place.home);
}

bool IsWritableFolder(const std::string& folder) {
  std::error_code ec;
  if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return false;
  return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

std::string SettingsFilePathFor(const std::string& executable_folder) {
  auto env = [](const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
  };
  return SettingsFilePath(SettingsPlace{executable_folder, env("XDG_CONFIG_HOME"), env("HOME"), nullptr});
}

void WriteSettingsFile(const std::string& path, const SettingsValues& values) {
  // A folder that cannot be made shows as the writer's own error below.
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
  }
  TIniFile ini(path);
  ini.WriteString(kSettingsWindowsSection, kSettingsWorkDirKey, values.working_folder);
  ini.WriteString(kSettingsWindowsSection, kSettingsAddKey, values.offer_picture_on_add ? "1" : "0");
  ini.WriteString(kSettingsFrameSection, kSettingsDelayKey, values.default_delay);
  ini.WriteInteger(kSettingsFrameSection, kSettingsMethodKey, values.default_method);
  const SettingsValues design = DefaultSettingsValues();
  auto write = [&](const char* key, const std::string& value, bool is_default) {
    if (!is_default || ini.ValueExists(kSettingsSaveSection, key)) ini.WriteString(kSettingsSaveSection, key, value);
  };
  write(kSettingsReductionKey, values.reduction, values.reduction == design.reduction);
  write(kSettingsDitherKey, values.dither ? "1" : "0", !values.dither);
  write(kSettingsOptimizeKey, values.optimize ? "1" : "0", !values.optimize);
}

bool IsValidDefaultDelay(const std::string& text) {
  int32_t value = 0;
  return TryStrToInt(text, value) && value >= 0 && value <= kMaxDefaultDelay;
}

}  // namespace fw
