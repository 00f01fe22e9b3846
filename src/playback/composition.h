// The logical screen as the animator composes it: a 24-bit picture and, kept
// apart from its colours, which of its pixels some frame has covered with an
// opaque pixel. Transparency is never read back from a colour, so an opaque
// pixel that happens to have the colour of the background stays.
//
// Frames are drawn at their offset, at their own size, clipped to the screen;
// a pixel of the frame's transparent index leaves the screen as it was.
#pragma once

#include <cstdint>
#include <vector>

#include "gif/gif_image.h"
#include "platform/bitmap.h"
#include "platform/color.h"

namespace fw {

// How the screen is left after a frame, by the frame's disposal value. The
// values a file may hold beyond 3 are read as a browser reads them: 4 like 3,
// 5 to 7 like 1 (Chromium's decoder, checked by a decode of such files).
enum class Disposal { kKeep, kBackground, kPrevious };
Disposal DisposalOf(uint8_t value);

// The palette index whose pixels the frame leaves out, -1 for none: the
// index of its KeyColor when it has one; for a frame read from a file whose
// graphic control block names an index past the colour table, that index (a
// browser leaves those pixels transparent too; the model keeps no KeyColor
// for it, as it has no colour).
int32_t TransparentIndexOf(TGIFFrame& frame);

class ComposedScreen {
 public:
  // The pixels and coverage of a whole screen, to be put back later.
  struct Snapshot {
    std::vector<uint8_t> rows;
    std::vector<uint8_t> covered;
    size_t Bytes() const { return rows.size() + covered.size(); }
  };

  // Sizes the screen and fills it with the background colour, nothing
  // covered.
  void Reset(TBitmap& bitmap, int32_t width, int32_t height, TColor background);
  // The screen's picture (pf24bit, the logical screen's size).
  TBitmap& Bitmap() { return *bitmap_; }
  bool Attached() const { return bitmap_ != nullptr; }
  void Attach(TBitmap& bitmap) { bitmap_ = &bitmap; }
  void Detach();

  // Background in the rectangle (clipped), nothing covered there.
  void Clear(const TRect& rect);
  // Draws the frame's picture at its offset. Returns true when every pixel
  // of the frame was drawn (none left out as transparent). Decoding errors
  // pass on, the screen then unchanged.
  bool DrawFrame(TGIFFrame& frame);

  Snapshot Save() const;
  void Restore(const Snapshot& snapshot);

  // Composing backwards: the screen before a frame is fixed pixel by pixel
  // by the latest earlier frame that leaves a pixel there. BeginBackwards
  // (after Reset) marks every pixel open; each Fix call, made for the
  // frames from the latest back, settles the open pixels it decides and
  // leaves the others open; the pixels still open at the end keep the
  // background, as on the empty screen.
  void BeginBackwards();
  bool AllFixed() const { return open_count_ == 0; }
  // A frame that is kept on screen: its opaque pixels. Decodes the frame
  // only when an open pixel lies under it; decoding errors pass on.
  void FixFromFrame(TGIFFrame& frame);
  // A frame disposed to background: its rectangle (clipped).
  void FixCleared(const TRect& rect);
  // A screen kept earlier, which decides every pixel still open.
  void FixFromSnapshot(const Snapshot& snapshot);

  // 1 where an opaque pixel stands, 0 where the background shows; rows top
  // down, Width() bytes apart.
  const std::vector<uint8_t>& Covered() const { return covered_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }

 private:
  TBitmap* bitmap_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
  uint8_t background_[3] = {0, 0, 0};  // blue, green, red
  std::vector<uint8_t> covered_;
  // While composing backwards: 1 for a pixel not yet decided, rows top
  // down; how many are open in each row and in all.
  std::vector<uint8_t> open_;
  std::vector<int32_t> open_in_row_;
  int64_t open_count_ = 0;
};

}  // namespace fw
