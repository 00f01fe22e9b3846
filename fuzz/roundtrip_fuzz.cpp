// Read, write, read again. Any input is read (the reader's refusals are
// fine), whatever was read is written (the writer's refusals are fine), and
// when both succeeded the written
// stream must read back to the same frames: count, size, offset, delay,
// disposal, interlace, colours, transparent colour, comments, and the
// decoded pixels of every frame that decoded cleanly. A difference aborts,
// so the fuzzer reports the input; so does any exception that is not one of
// those refusals.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <vector>

#include "gif/frame_indices.h"
#include "gif/gif_image.h"
#include "platform/stream.h"
#include "expected_errors.h"

namespace {

[[noreturn]] void Mismatch(const char* what, int frame) {
  std::fprintf(stderr, "round trip changed %s (frame %d)\n", what, frame);
  std::abort();
}

// The delay a written frame reads back with: the file holds hundredths.
// A frame whose delay was clamped to 65535 ms may keep an earlier control
// block of more than 6553 hundredths, which reads as 65535 again.
bool SameDelay(uint16_t first, uint16_t second) {
  if (second == first / 10 * 10) return true;
  return first == 0xFFFF && second == 0xFFFF;
}

// Pixels decoded per input for the comparison of pictures.
constexpr int64_t kPixelBudget = int64_t(1) << 26;

void Compare(fw::TGIFImage& first, fw::TGIFImage& second) {
  int64_t pixels = 0;
  if (second.FrameCount() != first.FrameCount()) Mismatch("the frame count", -1);
  const fw::TGIFData& a_header = *first.SharedHeader();
  const fw::TGIFData& b_header = *second.SharedHeader();
  if (!(b_header.GlobalTable == a_header.GlobalTable)) Mismatch("the global table", -1);
  if (b_header.CommentLines != a_header.CommentLines) Mismatch("the document comment", -1);
  // A document without a background colour is written with index 0 (the
  // format has no "none"), which reads back as that entry's colour.
  if (first.BackColor() != fw::clNone && second.BackColor() != first.BackColor()) {
    Mismatch("the background colour", -1);
  }
  if (first.FrameCount() > 1) {
    if (second.Repeating() != first.Repeating()) Mismatch("looping", -1);
    if (first.Repeating() && second.RepeatTimes() != first.RepeatTimes()) Mismatch("the loop count", -1);
  }
  for (int32_t i = 0; i < first.FrameCount(); ++i) {
    fw::TGIFFrame& a = *first.FrameAt(i);
    fw::TGIFFrame& b = *second.FrameAt(i);
    const fw::GifSize size = a.Encoding()->ImageSize;
    // A width or height of 0 is read as the logical screen's, which the
    // writer recomputes from the frames: such a frame has no pixels and
    // comes back with the new screen's size. Nothing else is compared.
    if (size.width == 0 || size.height == 0) continue;
    if (!(b.Encoding()->ImageSize == size)) Mismatch("the size", i);
    if (b.Offset().x != a.Offset().x || b.Offset().y != a.Offset().y) Mismatch("the offset", i);
    if (!SameDelay(a.Delay(), b.Delay())) Mismatch("the delay", i);
    if (b.Disposal() != a.Disposal()) Mismatch("the disposal", i);
    if (b.Interlace() != a.Interlace()) Mismatch("the interlace flag", i);
    if (b.OwnColorTable() != a.OwnColorTable()) Mismatch("the local table flag", i);
    if (!(b.Encoding()->Colors == a.Encoding()->Colors)) Mismatch("the colours", i);
    if (b.KeyColor() != a.KeyColor()) Mismatch("the transparent colour", i);
    const fw::TStringList* ca = a.FindComment(false);
    const fw::TStringList* cb = b.FindComment(false);
    if ((ca ? *ca : fw::TStringList{}) != (cb ? *cb : fw::TStringList{})) Mismatch("the comment", i);

    // A frame that decodes without damage must decode to the same pixels
    // again. Writing decodes nothing, so the frames are decoded here, up to
    // a number of pixels per input (a few bytes can declare frames of 2^28
    // pixels each), and released again, so memory stays at one frame.
    pixels += int64_t(size.width) * size.height;
    if (pixels > kPixelBudget) continue;
    std::vector<uint8_t> before;
    if (fw::fuzz::Refused("decoding", [&] { before = fw::BitmapIndices(*a.FrameBitmap()); },
                          fw::fuzz::IsReaderRefusal)) {
      continue;
    }
    const bool damaged = a.Damaged();
    if (i != first.ActiveIndex()) a.NewBitmap();
    if (damaged) continue;
    std::vector<uint8_t> again;
    try {
      again = fw::BitmapIndices(*b.FrameBitmap());
    } catch (const std::exception&) {
      Mismatch("decodability", i);
    }
    if (b.Damaged()) Mismatch("the damage flag", i);
    if (again != before) Mismatch("the pixels", i);
    if (i != second.ActiveIndex()) b.NewBitmap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fw::TGIFImage first;
  bool read = true;
  try {
    fw::TMemoryStream input(std::vector<uint8_t>(data, data + size));
    first.LoadFromStream(input);
  } catch (const std::bad_alloc&) {
    return 0;
  } catch (const std::exception& e) {
    if (!fw::fuzz::IsReaderRefusal(e)) fw::fuzz::Finding("reading", e);
    read = false;
  }
  // Frames read before a failure stay; writing them must not crash either.
  fw::TMemoryStream written;
  bool wrote = true;
  try {
    first.SaveToStream(written);
  } catch (const std::bad_alloc&) {
    return 0;
  } catch (const std::exception& e) {
    if (!fw::fuzz::IsWriterRefusal(e)) fw::fuzz::Finding("writing", e);
    wrote = false;
  }
  if (!read || !wrote) return 0;

  // A frame 0 pixels wide or high is written with that 0, which a reader
  // takes as the logical screen's size; the written screen fits every frame
  // and its offset, so such a frame can come back as a picture too large to
  // hold (a 44-byte input became 65280 x 10496). Only then may the second
  // read fail.
  bool zero_sized = false;
  for (int32_t i = 0; i < first.FrameCount(); ++i) {
    const fw::GifSize s = first.FrameAt(i)->Encoding()->ImageSize;
    if (s.width == 0 || s.height == 0) zero_sized = true;
  }
  fw::TGIFImage second;
  try {
    written.Rewind();
    second.LoadFromStream(written);
  } catch (const std::bad_alloc&) {
    return 0;
  } catch (const std::exception& e) {
    if (zero_sized && fw::fuzz::IsReaderRefusal(e)) return 0;
    std::fprintf(stderr, "the written stream does not read back: %s\n", e.what());
    std::abort();
  }
  Compare(first, second);
  return 0;
}
