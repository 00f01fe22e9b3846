// Lossless frame optimisation, the writer's side of a save that optimises.
//
// The frames arrive in order as indices with their tables; the optimiser
// composes them as a browser does (the screen starts clear; a transparent
// index leaves what shows; disposal 2 clears the frame's rectangle, 3 puts
// back what showed before it, anything else leaves the frame) and plans each
// output frame against the screen the output shows at that point:
// - the smallest rectangle whose pixels change (1 x 1 when none does); the
//   first frame keeps its own;
// - two variants of its pixels: every pixel with its colour, and pixels that
//   already show made transparent; the encoder keeps the smaller;
// - the global table when it holds every colour (and a free entry for
//   transparency), otherwise a local table of exactly the colours in use,
//   sized to the smallest power of two;
// - disposal 1 (leave in place), so each screen is the last one plus a
//   rectangle.
// A frame that would need pixels cleared which the screen shows (a
// transparent animation whose figure moves away) cannot be had that way:
// Plan then returns false and the caller writes every frame whole.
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

// One output frame for the LZW encoder.
struct FramePlan {
  TPoint offset;
  ColorTable colors;      // the local table (own_table), else unused
  bool own_table = true;
  int min_code_size = 8;  // LZW minimum code size, 2..8
  IndexedImage variant[2];
  int32_t transparent[2] = {-1, -1};  // transparent index of each variant, -1 none
  int variants = 1;
  bool keep_encoding = false;  // the frame goes as it was encoded
};

class FrameOptimizer {
 public:
  FrameOptimizer(int32_t screen_width, int32_t screen_height);

  // Plans the next frame (drawn at `offset`, with the input's `disposal`);
  // false when the output cannot show it with disposal 1.
  bool Plan(const SourceFrame& frame, TPoint offset, uint8_t disposal, const ColorTable& global, FramePlan& plan);
  // The disposal the output's frame `index` gets.
  uint8_t DisposalOf(size_t index) const { return 1; }

 private:
  int32_t width_, height_;
  bool first_ = true;
  std::vector<uint32_t> input_;   // the input's screen before its next frame
  std::vector<uint32_t> shown_;   // what the output shows (the last composed screen)
  std::vector<uint32_t> current_;
};

}  // namespace fw
