/*
 * Sorts the program's arguments into options and files by exact string comparison and supplies the
 * texts printed in reply. WithoutToolkitOptions has to run before ParseEditorCommandLine, which
 * reports an unknown dash argument as an error. AsksForHelpOrVersion uses the same option tests as
 * the parser and also stops at "--", but builds no result.
 */
#include "app/editor/command_line.h"

#include "app/editor/texts.h"

namespace fw {

namespace {

bool IsHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }
bool IsVersion(const std::string& arg) { return arg == "--version"; }

// The toolkit's options, by whether a value follows them.
constexpr const char* kToolkitOptionsWithValue[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon",
    "qwindowtitle", "display", "geometry", "style", "stylesheet", "session", "name", "title", "visual",
    "ncols", "cmap", "qmljsdebugger", "fontengine"};
// Names are listed without dashes because one or two leading dashes are stripped before the
// comparison.
constexpr const char* kToolkitFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync", "testability"};

}  // namespace

std::vector<std::string> WithoutToolkitOptions(const std::vector<std::string>& args) {
  std::vector<std::string> kept;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      // The "--" is copied along with the rest, since the parser still needs it to see where the
      // options end.
      kept.insert(kept.end(), args.begin() + std::ptrdiff_t(i), args.end());
      break;
    }
    // Stays empty for a file name or a lone "-", which then matches no option and is kept.
    std::string name;
    if (arg.rfind("--", 0) == 0) {
      name = arg.substr(2);
    } else if (arg.size() > 1 && arg.front() == '-') {
      name = arg.substr(1);
    }
    // "--style=fusion" becomes the name "style" with an inline value, so the argument after it is
    // not swallowed. A value option that comes last without a value is dropped alone.
    const size_t equals = name.find('=');
    const bool inline_value = equals != std::string::npos;
    if (inline_value) name.resize(equals);
    bool taken = false;
    for (const char* option : kToolkitOptionsWithValue) {
      if (name != option) continue;
      taken = true;
      // "-style fusion": the value is the next argument.
      if (!inline_value && i + 1 < args.size()) ++i;
    }
    // A flag takes no value: "-reverse=1" does not match, is kept, and the parser then reports it.
    for (const char* flag : kToolkitFlags) taken = taken || (!inline_value && name == flag);
    if (!taken) kept.push_back(arg);
  }
  return kept;
}

bool AsksForHelpOrVersion(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == "--") break;
    if (IsHelp(arg) || IsVersion(arg)) return true;
  }
  return false;
}

EditorCommandLine ParseEditorCommandLine(const std::vector<std::string>& args) {
  EditorCommandLine result;
  // Help and version are only noted during the loop, so that a later --help can still override an
  // earlier error.
  bool help = false, version = false, options_end = false;
  for (const std::string& arg : args) {
    if (!options_end && arg == "--") {
      options_end = true;
    } else if (!options_end && IsHelp(arg)) {
      help = true;
    } else if (!options_end && IsVersion(arg)) {
      version = true;
    } else if (!options_end && arg.size() > 1 && arg.front() == '-') {
      // A lone "-" would be standard input, which the editor does not read;
      // it falls through to the files and is refused there.
      if (result.error.empty()) result.error = "неизвестный параметр " + arg;
    } else if (arg.empty()) {
      // Also reached after "--", where an empty name is still an error. The first error found is
      // the one reported.
      if (result.error.empty()) result.error = "пустое имя файла";
    } else {
      // After "--" a name such as "-a.gif" lands here as a file.
      result.files.push_back(arg);
    }
  }
  // A fresh result drops any files and error collected so far.
  if (help) return EditorCommandLine{EditorCommandLine::Action::Help, {}, {}};
  if (version) return EditorCommandLine{EditorCommandLine::Action::Version, {}, {}};
  if (!result.error.empty()) {
    result.action = EditorCommandLine::Action::Error;
    result.files.clear();
  }
  return result;
}

std::string EditorUsageText() {
  return "Использование: framewell [ФАЙЛ.gif | КАРТИНКА...]\n"
         "Редактор анимированных GIF.\n"
         "\n"
         "  framewell ФАЙЛ.gif     открыть GIF файл\n"
         "  framewell КАРТИНКА...  новый GIF, по кадру на каждую картинку\n"
         "                         (*.bmp, *.jpg, *.jpeg, *.png, *.gif, *.ico)\n"
         "  -h, --help             показать эту справку и выйти\n"
         "      --version          показать версию и выйти\n";
}

std::string EditorVersionText() { return std::string(kApplicationTitle) + "\n"; }

std::string EditorCommandLineErrorText(const std::string& error) {
  return "framewell: " + error + "\nПодробнее: framewell --help\n";
}

}  // namespace fw
