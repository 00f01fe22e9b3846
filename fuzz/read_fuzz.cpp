// Fuzz target for the GIF reader and the frame decoder: arbitrary bytes are
// read as a GIF data stream, every frame is decoded, and the document is
// drawn onto a small bitmap. The refusals the reader and decoder define are
// expected; anything else (a crash, a sanitizer report, any other exception,
// a leak) is a finding.
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "gif/gif_image.h"
#include "platform/bitmap.h"
#include "platform/errors.h"
#include "expected_errors.h"

namespace {

// Decoding is linear in the frames' pixel count, and a few bytes can ask for
// frames of 2^28 pixels each; beyond this many pixels per input the remaining
// frames are left encoded, so that one input cannot take seconds.
constexpr int64_t kPixelBudget = int64_t(1) << 26;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fw::TGIFImage document;
  fw::TMemoryStream stream(std::vector<uint8_t>(data, data + size));
  fw::fuzz::Refused("reading", [&] { document.LoadFromStream(stream); }, fw::fuzz::IsReaderRefusal);

  int64_t pixels = 0;
  for (int32_t i = 0; i < document.FrameCount(); ++i) {
    fw::TGIFFrame& frame = *document.FrameAt(i);
    const fw::GifSize size = frame.Encoding()->ImageSize;
    pixels += int64_t(size.width) * size.height;
    if (pixels > kPixelBudget) break;
    fw::fuzz::Refused("decoding", [&] { frame.FrameBitmap(); }, fw::fuzz::IsReaderRefusal);
    // Only the active frame's picture is kept: memory stays at one frame.
    if (i != document.ActiveIndex()) frame.NewBitmap();
  }

  fw::TBitmap canvas;
  canvas.SetSize(16, 16);
  fw::fuzz::Refused("drawing", [&] { document.Draw(canvas.Canvas(), fw::Rect(0, 0, 16, 16)); },
                    fw::fuzz::IsReaderRefusal);
  return 0;
}
