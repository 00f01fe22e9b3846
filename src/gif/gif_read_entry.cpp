// The reader's registration: every program that links the reader's library
// carries this unit (src/CMakeLists.txt adds it to the program itself, where
// a static library's unused member would be dropped), and it installs the
// reader as the model's load entry before main runs.
#include "gif/gif_image.h"
#include "gif/gif_reader.h"

namespace fw {
namespace {

[[maybe_unused]] const bool kReaderInstalled = [] {
  SetGifReader(GifReaderEntry{&ReadGifStream, &ReadGifFile});
  return true;
}();

}  // namespace
}  // namespace fw
