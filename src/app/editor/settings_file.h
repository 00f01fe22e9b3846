// The settings file "frwl.ini" beside the executable: the working folder, the
// offer to load a picture on Add and Insert, and the delay and method new
// frames get. The settings dialog holds the values in its controls and uses
// these to read and write them.
//
//   [Windows]
//   Work Dir=<folder>
//   Add=0|1
//   [Frame properties]
//   Delay=<text as typed>
//   Posl=<method index>
//   [GIF saving]                      (beyond the design; missing: its save)
//   Reduction=histogram|mediancut|fixed784|fixed666|cycle|grey|quality
//   Dither=0|1
//   Optimize=0|1
#pragma once

#include <functional>
#include <string>

namespace fw {

inline constexpr const char* kSettingsFileName = "frwl.ini";
inline constexpr const char* kSettingsWindowsSection = "Windows";
inline constexpr const char* kSettingsWorkDirKey = "Work Dir";
inline constexpr const char* kSettingsAddKey = "Add";
inline constexpr const char* kSettingsFrameSection = "Frame properties";
inline constexpr const char* kSettingsDelayKey = "Delay";
inline constexpr const char* kSettingsMethodKey = "Posl";
inline constexpr const char* kSettingsSaveSection = "GIF saving";
inline constexpr const char* kSettingsReductionKey = "Reduction";
inline constexpr const char* kSettingsDitherKey = "Dither";
inline constexpr const char* kSettingsOptimizeKey = "Optimize";

// The reduction methods by their names in the settings file (and in
// framewell-cli), in the order the settings dialog lists them.
inline constexpr const char* kReductionNames[] = {"histogram", "mediancut", "fixed784", "fixed666",
                                                  "cycle",     "grey",      "quality"};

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
  // How GIF files are saved (gif/gif_save.h); the defaults are the design's.
  std::string reduction = "histogram";  // one of kReductionNames
  bool dither = false;
  bool optimize = false;
  bool operator==(const SettingsValues&) const = default;
};

struct GifSaveOptions;
// The save options the values ask for.
GifSaveOptions SaveOptionsOf(const SettingsValues& values);

// The values of a run without a settings file (and of the dialog before the
// file is read): no working folder, no offer, delay "50", "Метод 1".
SettingsValues DefaultSettingsValues();

// Reads the file at `path` over `before` (the values the controls hold):
// "Work Dir" and "Delay" are texts (missing: empty); "Add" and "Posl" are
// integers ("0x1F" is hexadecimal, otherwise the platform's integer rule),
// and a missing value or one that is no integer keeps `before`'s. "Add" not 0
// means checked. Then an empty delay becomes "50" and a method outside 0..3
// becomes 0. "Reduction" must be one of kReductionNames (else "histogram"),
// "Dither" and "Optimize" are integers (not 0: on; missing or no integer:
// off). Never fails: a missing or unreadable file reads as empty.
SettingsValues ReadSettingsFile(const std::string& path, const SettingsValues& before);

// Writes all four keys, in the order "Work Dir", "Add" ("1"/"0"), "Delay" (as
// typed), "Posl" (decimal), each to the file at once; other lines and
// sections of the file stay. The saving keys follow, written only when a
// value is not the design's or the file already has the key (so a file the
// design's settings wrote stays as it was). A missing folder on the way to the file is
// created first (the user's configuration folder may not exist yet). A key
// that cannot be written raises EIniFileException "Unable to write to %s";
// the keys before it stay written.
void WriteSettingsFile(const std::string& path, const SettingsValues& values);

// Where the settings file lives. Beside the executable when that folder can
// be written (the portable layout: the program and its settings in one
// folder); otherwise in the user's configuration folder,
// $XDG_CONFIG_HOME/framewell/frwl.ini, with ~/.config standing in for an
// unset, empty or relative XDG_CONFIG_HOME. Reading and writing both use the
// one path chosen, so the dialog saves where the settings were read from.
struct SettingsPlace {
  std::string executable_folder;  // without a trailing "/"
  std::string xdg_config_home;    // the variable's value, may be empty
  std::string home;               // $HOME, may be empty
  // Whether a folder can be written; IsWritableFolder unless a caller (a
  // test) decides otherwise.
  std::function<bool(const std::string& folder)> folder_writable;
};
std::string SettingsFilePath(const SettingsPlace& place);

// $XDG_CONFIG_HOME/framewell/frwl.ini (or ~/.config/framewell/frwl.ini).
std::string UserSettingsFilePath(const std::string& xdg_config_home, const std::string& home);

// True when `folder` is a directory this process may create files in, as the
// system's access check answers it. (For the super-user that check allows
// every folder on a writable file system, whatever its mode bits.)
bool IsWritableFolder(const std::string& folder);

// SettingsFilePath for the running process: the executable's folder, the
// environment and the real access check.
std::string SettingsFilePathFor(const std::string& executable_folder);

// True when the text is an integer (the platform's integer rule) from 0 to
// 65535, the delays a frame can hold.
bool IsValidDefaultDelay(const std::string& text);

}  // namespace fw
