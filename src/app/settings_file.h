// The settings file "frwl.ini" beside the executable: the working folder, the
// offer to load a picture on Add and Insert, and the delay and method new
// frames get. Qt-free; the settings dialog holds the values in its controls
// and uses these to read and write them.
//
//   [Windows]
//   Work Dir=<folder>
//   Add=0|1
//   [Frame properties]
//   Delay=<text as typed>
//   Posl=<method index>
#pragma once

#include <string>

namespace fw {

inline constexpr const char* kSettingsFileName = "frwl.ini";
inline constexpr const char* kSettingsWindowsSection = "Windows";
inline constexpr const char* kSettingsWorkDirKey = "Work Dir";
inline constexpr const char* kSettingsAddKey = "Add";
inline constexpr const char* kSettingsFrameSection = "Frame properties";
inline constexpr const char* kSettingsDelayKey = "Delay";
inline constexpr const char* kSettingsMethodKey = "Posl";

// The delay a new frame gets when the file gives none (milliseconds).
inline constexpr const char* kFallbackDefaultDelay = "50";
// The largest delay a frame can hold (16 bits of milliseconds).
inline constexpr int kMaxDefaultDelay = 65535;

// Refusal of the settings dialog's OK when the delay is no such number.
inline constexpr const char* kBadDefaultDelayMessage =
    "Задержка по умолчанию должна быть целым числом от 0 до 65535.";

struct SettingsValues {
  std::string working_folder;
  bool offer_picture_on_add = false;
  std::string default_delay;  // as typed; milliseconds
  int default_method = -1;    // -1 (none) or 0..3 for "Метод 1".."Метод 4"
  bool operator==(const SettingsValues&) const = default;
};

// Reads the file at `path` over `before` (the values the controls hold):
// "Work Dir" and "Delay" are texts (missing: empty); "Add" and "Posl" are
// integers ("0x1F" is hexadecimal, otherwise the platform's integer rule),
// and a missing value or one that is no integer keeps `before`'s. "Add" not 0
// means checked. Then an empty delay becomes "50" and a method outside 0..3
// becomes 0. Never fails: a missing or unreadable file reads as empty.
SettingsValues ReadSettingsFile(const std::string& path, const SettingsValues& before);

// Writes all four keys, in the order "Work Dir", "Add" ("1"/"0"), "Delay" (as
// typed), "Posl" (decimal), each to the file at once; other lines and
// sections of the file stay. A key that cannot be written raises
// EIniFileException "Unable to write to %s"; the keys before it stay written.
void WriteSettingsFile(const std::string& path, const SettingsValues& values);

// True when the text is an integer (the platform's integer rule) from 0 to
// 65535, the delays a frame can hold.
bool IsValidDefaultDelay(const std::string& text);

}  // namespace fw
