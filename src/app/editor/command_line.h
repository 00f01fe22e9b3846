// The editor's command line:
//   framewell                 an empty document, as at every start
//   framewell FILE.gif        the file opened as Open opens it
//   framewell PICTURE...      a new document, one frame per picture
//   framewell --help | -h     prints the usage and ends
//   framewell --version       prints the version and ends
// "--" ends the options: every argument after it is a file.
#pragma once

#include <string>
#include <vector>

namespace fw {

struct EditorCommandLine {
  enum class Action { Run, Help, Version, Error };
  Action action = Action::Run;
  std::vector<std::string> files;  // in the order given
  std::string error;               // for Error: what was wrong
  bool operator==(const EditorCommandLine&) const = default;
};

// `args` are the arguments after the program's name, the toolkit's own
// options already taken out. --help wins over --version, and both over any
// error, wherever they stand.
EditorCommandLine ParseEditorCommandLine(const std::vector<std::string>& args);

// True when the arguments ask for the usage or the version, which are printed
// before any window (or display) is needed.
bool AsksForHelpOrVersion(const std::vector<std::string>& args);

// The arguments without the options the toolkit takes for itself (-platform
// NAME, -style NAME, -reverse, ..., also written with "--" or as
// "-style=NAME"), as the toolkit would leave them: the command line can then
// be judged before the toolkit starts, so that a wrong option is reported
// even where there is no display to start it on. Nothing after "--" is taken.
std::vector<std::string> WithoutToolkitOptions(const std::vector<std::string>& args);

// The texts printed for --help and --version (each ends in a line break),
// and the line printed for an error.
std::string EditorUsageText();
std::string EditorVersionText();
std::string EditorCommandLineErrorText(const std::string& error);

// Exit status of the program for the command line: 0 for help and version,
// 2 for an error.
inline constexpr int kExitCommandLineError = 2;

}  // namespace fw
