// Lossless frame optimisation, the writer's side of a save that optimises.
//
// The frames arrive in order as indices with their tables; the optimiser
// composes them as a browser does (the screen starts clear; a transparent
// index, also one past the table, leaves what shows; disposal 2 clears the
// frame's rectangle, 3 and 4 put back what showed before it, anything else
// leaves the frame) and plans each output frame against the screen the
// output shows at that point:
// - the base it is drawn on: the last screen as it stands (the previous
//   output frame left in place, disposal 1), or with the previous frame's
//   rectangle cleared (disposal 2), whichever leaves the smaller rectangle
//   to draw; clearing is the only way to take pixels away, so a figure
//   moving over a transparent background goes as the figure alone (only
//   where the first frame leaves pixels clear, see may_clear_);
// - the smallest rectangle whose pixels differ from that base (1 x 1 when
//   none does); the first frame keeps its own;
// - up to three variants of its pixels: every pixel with its colour; pixels
//   that already show made transparent; and those made transparent only
//   where that continues a run of the pixel before; each with its own table (the global one
//   when it holds the variant's colours and a free entry for transparency,
//   else a local table of exactly the colours in use, sized to the smallest
//   power of two) and the smallest LZW code size its indices allow; the
//   encoder keeps the variant that makes the fewer bytes, table included.
// A frame that needs pixels cleared outside the previous frame's rectangle
// cannot be had that way: Plan then returns false and the caller writes
// every frame whole.
#pragma once

#include <cstdint>
#include <vector>

#include "gif/gif_types.h"
#include "platform/graphics.h"
#include "platform/indexed_image.h"

namespace fw {

// One frame as 8-bit indices with its table and transparent index.
struct SourceFrame {
  IndexedImage pixels;
  ColorTable colors;
  int32_t transparent = -1;
  bool own_table = true;  // false: `colors` is the global table
  bool undecodable = false;  // the frame's data could not be decoded: it can only go as it is
};

// One way of writing an output frame's pixels.
struct PlanVariant {
  IndexedImage pixels;    // 8-bit indices of the frame's rectangle
  ColorTable colors;      // the local table (own_table), else unused
  bool own_table = true;  // false: the global table
  int min_code_size = 8;  // LZW minimum code size, 2..8: the bits of the highest index used
  int32_t transparent = -1;  // the transparent index the pixels use, -1 none
  // An index no pixel uses and whose colour no pixel has: the transparent
  // index of a frame the next one clears (some readers clear a frame's
  // rectangle to transparency only when the frame has a transparent index).
  int32_t spare = -1;
  int32_t highest_index = 0;  // of the pixels, the transparent and the spare index
};

// One output frame for the LZW encoder.
struct FramePlan {
  TPoint offset;
  PlanVariant variant[3];
  int variants = 1;
  bool keep_encoding = false;  // the frame goes as it was encoded
};

class FrameOptimizer {
 public:
  FrameOptimizer(int32_t screen_width, int32_t screen_height);

  // Plans the next frame (drawn at `offset`, with the input's `disposal`);
  // false when the output cannot show it. Planning a frame settles the
  // disposal of the one before it.
  bool Plan(const SourceFrame& frame, TPoint offset, uint8_t disposal, const ColorTable& global, FramePlan& plan);
  // The disposal the output's frame `index` gets: 1, or 2 where the next
  // frame is drawn on the screen with this one's rectangle cleared. Final
  // once frame index + 1 is planned (or the last frame is).
  uint8_t DisposalOf(size_t index) const { return index < disposals_.size() ? disposals_[index] : 1; }

 private:
  int32_t width_, height_;
  bool first_ = true;
  std::vector<uint32_t> input_;   // the input's screen before its next frame
  std::vector<uint32_t> shown_;   // what the output shows (the last composed screen)
  std::vector<uint32_t> current_;
  std::vector<uint32_t> cleared_;  // shown_ with the last output frame's rectangle cleared
  std::vector<uint8_t> disposals_;
  // The last output frame's rectangle, and whether every variant of it can
  // carry a transparent index (the condition for clearing it).
  int32_t last_x0_ = 0, last_y0_ = 0, last_x1_ = 0, last_y1_ = 0;
  bool last_can_clear_ = false;
  // Whether the output may clear frames at all: only when its first frame
  // leaves pixels clear. A reader that shows an opaque first frame on an
  // opaque screen (Pillow) fills what a frame clears with a colour, not with
  // transparency, and would show the output differently from the input.
  bool may_clear_ = false;
  // The input's last frame was cleared without a transparent index: Pillow
  // fills such a frame's rectangle with the background colour, which the
  // output could not repeat with a frame of its own choosing.
  bool last_cleared_opaque_ = false;
};

}  // namespace fw
