// The settings file "frwl.ini" (where it lives: SettingsFilePath): the
// working folder, the offer to load a picture on Add and Insert, the delay
// and method new frames get, and the main window's size and place. The
// settings dialog holds the first four in its controls and uses these to
// read and write them; the main window reads and writes its own.
//
//   [Windows]
//   Work Dir=<folder>
//   Add=0|1
//   Left=<x> Top=<y> Width=<w> Height=<h> Maximized=0|1   (the main window)
//   [Frame properties]
//   Delay=<text as typed>
//   Posl=<method index>
//   [GIF saving]                      (beyond the design; missing: its save)
//   Reduction=histogram|mediancut|fixed784|fixed666|cycle|grey|quality
//   Dither=0|1
//   Optimize=0|1
#pragma once

#include <functional>
#include <optional>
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
// means checked. Then a delay that is no delay a frame can hold (empty,
// "abc", 70000: IsValidDefaultDelay) becomes "50", so that no later Add
// stumbles on it, and a method outside 0..3 becomes 0. "Reduction" must be
// one of kReductionNames (else "histogram"), "Dither" and "Optimize" are
// integers (not 0: on; missing or no integer: off). Never fails: a missing
// or unreadable file reads as empty.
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

// The main window's size and place, kept in [Windows] under Left, Top (the
// frame's top-left corner on the desktop), Width, Height (its inside) and
// Maximized (0|1).
inline constexpr const char* kSettingsLeftKey = "Left";
inline constexpr const char* kSettingsTopKey = "Top";
inline constexpr const char* kSettingsWidthKey = "Width";
inline constexpr const char* kSettingsHeightKey = "Height";
inline constexpr const char* kSettingsMaximizedKey = "Maximized";

struct WindowPlace {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool maximized = false;
  bool operator==(const WindowPlace&) const = default;
};

// The place written last, or nothing when the file holds none: Width and
// Height must both be integers above 0 (the window never is smaller than its
// minimum anyway); a missing or bad Left or Top reads as 0 (the caller
// decides whether that point is on a screen).
std::optional<WindowPlace> ReadWindowPlace(const std::string& path);
// Writes the five keys; the other keys of the file stay. Raises as
// WriteSettingsFile does.
void WriteWindowPlace(const std::string& path, const WindowPlace& place);

// Where the settings file lives. Beside the executable when a settings file
// is already there (a portable copy: the program and its settings in one
// folder, set up by putting a frwl.ini beside the program); otherwise in the
// user's configuration folder, $XDG_CONFIG_HOME/framewell/frwl.ini, with
// ~/.config standing in for an unset, empty or relative XDG_CONFIG_HOME. An
// installed program thus never writes into a folder of programs (a bin
// folder on PATH). Without a home folder there is no user configuration
// folder either, and the executable's folder is the only place left.
// Reading and writing both use the one path chosen, so the dialog saves
// where the settings were read from.
struct SettingsPlace {
  std::string executable_folder;  // without a trailing "/"
  std::string xdg_config_home;    // the variable's value, may be empty
  std::string home;               // $HOME, may be empty
  // Whether a settings file exists at a path; IsSettingsFile unless a caller
  // (a test) decides otherwise.
  std::function<bool(const std::string& path)> file_exists;
};
std::string SettingsFilePath(const SettingsPlace& place);

// $XDG_CONFIG_HOME/framewell/frwl.ini (or ~/.config/framewell/frwl.ini).
std::string UserSettingsFilePath(const std::string& xdg_config_home, const std::string& home);

// True when `path` names a file (or a link to one): a folder of that name is
// no settings file.
bool IsSettingsFile(const std::string& path);

// SettingsFilePath for the running process: the executable's folder, the
// environment and the real file system.
std::string SettingsFilePathFor(const std::string& executable_folder);

// True when the text is an integer (the platform's integer rule) from 0 to
// 65535, the delays a frame can hold.
bool IsValidDefaultDelay(const std::string& text);

}  // namespace fw
