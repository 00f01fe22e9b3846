// framewell-cli: commands register themselves by name; main() dispatches.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/bitmap.h"

namespace fw {
class TGIFImage;
class TGIFFrame;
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

// Most pixels the frames of one document may declare beyond what their data
// can fill (MaxLzwPixels of each frame's code stream): the area of one frame
// at the pixel limit. A frame decodes to its whole declared area whatever
// its data, every pixel past the data index 0, and `frames` writes a BMP of
// that area, so a frame of a few bytes declaring 13000 x 13000 costs as much
// as one of real data. A file cut short lacks the rest of one frame at
// most; a file whose frames lack more is made to cost work, not to be seen,
// and without this bound a file of 344 bytes under kMaxDecodedPixelsInAll
// keeps `check` busy for 10 to 20 s on a loaded machine and makes `frames`
// write 1 GB. Frames of real data still count in full against
// kMaxDecodedPixelsInAll, and that much data takes a file of its size: 1
// byte for every 11,000 pixels at the very least (about 750 KB for 2^31
// pixels as LZW packs them most densely).
inline constexpr uint64_t kMaxUnreachedPixelsInAll = kMaxBitmapPixels;

// Raise an Exception naming the total and the bound when `total` is past
// kMaxDecodedPixelsInAll, kMaxUnreachedPixelsInAll.
void CheckDecodedPixelsInAll(uint64_t total);
void CheckUnreachedPixelsInAll(uint64_t total);

// The pixels decoding frames costs: their declared areas, and how much of
// those no data can reach.
struct DecodeWork {
  uint64_t declared = 0;
  uint64_t unreached = 0;
  DecodeWork& operator+=(const DecodeWork& other) {
    declared += other.declared;
    unreached += other.unreached;
    return *this;
  }
  // Raises when either total is past its bound.
  void Check() const;
};
// A frame's part: none for a frame past the pixel limit, which is refused
// without any work.
DecodeWork DecodeWorkOf(const TGIFFrame& frame);

// Checks the work the sizes the document's frames declare (their image
// descriptors) would take, before any of them is decoded.
void CheckDecodeWork(const TGIFImage& document);

// Writes the bitmap as a BMP file (what TBitmap::SaveToFile writes) straight
// from its rows: a picture as large as the logical screen is not copied
// into a file image first.
void WriteBmpOf(TBitmap& bitmap, const std::string& path);

}  // namespace fw::cli
