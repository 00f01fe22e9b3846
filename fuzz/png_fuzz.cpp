// Fuzz target for the PNG reader and the picture a PNG becomes in a frame:
// arbitrary bytes are decoded as a PNG file, the pixels turned into the
// frame's picture (keyed when transparent), and that picture encoded as PNG
// again. The reader's own refusals are expected; anything else (a crash, a
// sanitizer report, any other exception, a leak) is a finding.
#include <cstddef>
#include <cstdint>
#include <new>

#include "gif/picture_files.h"
#include "platform/bitmap.h"
#include "platform/errors.h"
#include "platform/png.h"
#include "expected_errors.h"

namespace {

// Sides above this are refused like any too-large picture, so that a few
// bytes of header cannot make one input decode a gigabyte of pixels.
constexpr uint32_t kMaxFuzzSide = 2048;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fw::RgbaPicture rgba;
  if (fw::fuzz::Refused("reading", [&] { fw::DecodePng(data, size, rgba, kMaxFuzzSide); }, fw::fuzz::IsPngRefusal)) {
    return 0;
  }
  fw::TBitmap picture;
  fw::PictureFromRgba(rgba, picture);
  fw::EncodePng(picture);
  return 0;
}
