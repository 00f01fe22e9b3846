// framewell-cli: commands register themselves by name; main() dispatches.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fw {
class TGIFImage;
}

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

// Most pixels the frames of one document may declare in all for a command
// that decodes every frame (check, frames, play): 2^31. A few bytes of a
// file can declare a frame of 178,956,970 pixels, and decoding follows the
// declared size whatever data there is (about a second of one core per 10^9
// pixels), so without a bound a 25 KB file keeps a command busy for minutes.
// 2^31 keeps the worst case within a few seconds on a loaded machine and
// still takes 1,000 frames of 1920 x 1080.
inline constexpr uint64_t kMaxDecodedPixelsInAll = uint64_t(1) << 31;

// "--" ends the options: every argument after it is an operand, even one
// that starts with "-" (a file named "-x.gif"). A command that takes options
// stops reading them there; one that takes none drops it (Operands).
inline constexpr const char* kEndOfOptions = "--";
// The arguments without the first "--".
std::vector<std::string> Operands(const std::vector<std::string>& args);
// The operands of a command that takes options: each argument before "--"
// that starts with "-" goes to `take_option` with its index (an option with a
// value steps past it); one it does not know (false) is a usage error.
std::vector<std::string> OperandsAndOptions(const std::vector<std::string>& args,
                                            const std::function<bool(size_t& i)>& take_option);

// Raises an Exception naming the total and the bound when `total` is past
// kMaxDecodedPixelsInAll.
void CheckDecodedPixelsInAll(uint64_t total);
// The same for the sizes the document's frames declare (their image
// descriptors), before any of them is decoded.
void CheckDecodeWork(const TGIFImage& document);

}  // namespace fw::cli
