// The writer's registration: every program that links the writer's library
// carries this unit (src/CMakeLists.txt adds it to the program itself, where
// a static library's unused member would be dropped), and it installs the
// writer as the model's save entry before main runs.
#include "gif/gif_image.h"
#include "gif/gif_writer.h"

namespace fw {
namespace {

[[maybe_unused]] const bool kWriterInstalled = [] {
  SetGifWriter(GifWriterEntry{&WriteGif});
  return true;
}();

}  // namespace
}  // namespace fw
