/*
 * Reads and writes the editor's settings and window place as keys of one INI file, and works out
 * where that file lives. ReadSettingsFile repairs what it finds, so its callers get a valid delay,
 * method and reduction name whatever the file holds; WriteSettingsFile stores the values as given.
 * The path functions are separate from both: SettingsFilePathFor gathers the environment,
 * SettingsFilePath decides, and the caller hands the result to the readers and writers.
 */
#include "app/editor/settings_file.h"


#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <filesystem>
#include <system_error>

#include "gif/gif_save.h"
#include "platform/convert.h"
#include "platform/ini_file.h"

namespace fw {

// The list fills the first four members in declaration order, so a member added before them would
// shift the values; the saving options keep the struct's own initialisers.
SettingsValues DefaultSettingsValues() { return SettingsValues{"", false, kFallbackDefaultDelay, 0}; }

SettingsValues ReadSettingsFile(const std::string& path, const SettingsValues& before) {
  const TIniFile ini(path);
  SettingsValues values;
  values.working_folder = ini.ReadString(kSettingsWindowsSection, kSettingsWorkDirKey, "");
  values.offer_picture_on_add =
      ini.ReadInteger(kSettingsWindowsSection, kSettingsAddKey, before.offer_picture_on_add ? 1 : 0) != 0;
  values.default_delay = ini.ReadString(kSettingsFrameSection, kSettingsDelayKey, "");
  values.default_method = ini.ReadInteger(kSettingsFrameSection, kSettingsMethodKey, before.default_method);
  if (!IsValidDefaultDelay(values.default_delay)) values.default_delay = kFallbackDefaultDelay;
  // A missing key with -1 in `before` also ends here as 0, so a read never returns "no method".
  if (values.default_method < 0 || values.default_method > 3) values.default_method = 0;
  // Unlike "Add" and "Posl", the saving keys do not fall back on `before`: a missing one gives the
  // design's value.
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
    // A name's position is its enum value: "fixed784" at index 2 becomes ReductionMethod(2). A
    // name outside the list leaves the reduction that GifSaveOptions starts with.
    if (values.reduction == kReductionNames[i]) options.reduction = ReductionMethod(i);
  }
  options.dither = values.dither;
  options.optimize = values.optimize;
  return options;
}

std::optional<WindowPlace> ReadWindowPlace(const std::string& path) {
  const TIniFile ini(path);
  WindowPlace place;
  place.width = ini.ReadInteger(kSettingsWindowsSection, kSettingsWidthKey, 0);
  place.height = ini.ReadInteger(kSettingsWindowsSection, kSettingsHeightKey, 0);
  if (place.width <= 0 || place.height <= 0) return std::nullopt;
  place.left = ini.ReadInteger(kSettingsWindowsSection, kSettingsLeftKey, 0);
  place.top = ini.ReadInteger(kSettingsWindowsSection, kSettingsTopKey, 0);
  place.maximized = ini.ReadInteger(kSettingsWindowsSection, kSettingsMaximizedKey, 0) != 0;
  return place;
}

void WriteWindowPlace(const std::string& path, const WindowPlace& place) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    // The error code is not looked at, since a missing folder shows up when the first key is
    // written.
    std::filesystem::create_directories(folder, ec);
  }
  TIniFile ini(path);
  ini.WriteInteger(kSettingsWindowsSection, kSettingsLeftKey, place.left);
  ini.WriteInteger(kSettingsWindowsSection, kSettingsTopKey, place.top);
  ini.WriteInteger(kSettingsWindowsSection, kSettingsWidthKey, place.width);
  ini.WriteInteger(kSettingsWindowsSection, kSettingsHeightKey, place.height);
  ini.WriteInteger(kSettingsWindowsSection, kSettingsMaximizedKey, place.maximized ? 1 : 0);
}

std::string UserSettingsFilePath(const std::string& xdg_config_home, const std::string& home) {
  // XDG_CONFIG_HOME must be an absolute path; a relative value is ignored.
  std::string base = xdg_config_home;
  if (base.empty() || base.front() != '/') base = home + "/.config";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/framewell/" + kSettingsFileName;
}

std::string SettingsFilePath(const SettingsPlace& place) {
  const std::string beside = place.executable_folder + "/" + kSettingsFileName;
  const bool portable = place.file_exists ? place.file_exists(beside) : IsSettingsFile(beside);
  // A relative XDG_CONFIG_HOME counts as unset, as in UserSettingsFilePath. With an empty home
  // that function would otherwise build "/.config/framewell/frwl.ini" at the root of the file
  // system.
  const bool no_user_folder =
      place.home.empty() && (place.xdg_config_home.empty() || place.xdg_config_home.front() != '/');
  if (portable || no_user_folder) return beside;
  return UserSettingsFilePath(place.xdg_config_home, place.home);
}

bool IsSettingsFile(const std::string& path) {
  std::error_code ec;
  // The overload with an error code returns false when the path cannot be examined, where the
  // other one would throw.
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

std::string SettingsFilePathFor(const std::string& executable_folder) {
  auto env = [](const char* name) {
    const char* value = std::getenv(name);
    // An unset variable comes back as null, from which no std::string may be built; it becomes
    // empty, as SettingsPlace expects.
    return value ? std::string(value) : std::string();
  };
  // The null predicate makes SettingsFilePath ask IsSettingsFile, and so the real file system.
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
    // A default value must still replace an existing key: with "Dither=1" in the file, switching
    // dithering off has to store "0", or the next read would switch it on again.
    if (!is_default || ini.ValueExists(kSettingsSaveSection, key)) ini.WriteString(kSettingsSaveSection, key, value);
  };
  write(kSettingsReductionKey, values.reduction, values.reduction == design.reduction);
  write(kSettingsDitherKey, values.dither ? "1" : "0", !values.dither);
  write(kSettingsOptimizeKey, values.optimize ? "1" : "0", !values.optimize);
}

bool IsValidDefaultDelay(const std::string& text) {
  int32_t value = 0;
  // The value is looked at only after the text has parsed, so "abc" fails first, "65535" passes,
  // and "-1" and "65536" fail on the range.
  return TryStrToInt(text, value) && value >= 0 && value <= kMaxDefaultDelay;
}

}  // namespace fw
