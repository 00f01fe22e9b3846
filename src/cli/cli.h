// framewell-cli: commands register themselves by name; main() dispatches.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace fw::cli {

// Exit statuses: 0 success, 1 a file could not be read or written (or, for
// `check`, a frame is damaged; for `check` and `frames`, the file holds no
// image), or the standard output could not be written; 2 bad usage.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// Thrown by a command for bad arguments; main() prints the message and the
// usage text and exits with kExitUsage.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Command {
  const char* name;
  const char* usage;    // e.g. "info FILE"
  const char* summary;  // one line
  int (*run)(const std::vector<std::string>& args);  // args after the command name
};

// Used as: static const Registrar kInfo{{"info", "info FILE", "...", &RunInfo}};
struct Registrar {
  explicit Registrar(Command command);
};

const std::vector<Command>& Commands();

}  // namespace fw::cli
