// How a document is saved: the design's writer, or, with options a user
// turns on, a writer that makes smaller, truer files.
//
// With every option off the file is the design's, byte for byte (only the
// work is spread over the cores). Otherwise the document itself is left as it
// is (its frames keep their encodings and pictures) and the file is made
// from a copy:
// - reduction: the method for frames saved from pictures of more than 8 bits.
//   ReduceQuality makes one palette over all such frames (the global table);
//   a frame gets a table of its own only where that lowers its error clearly.
//   Its tables hold only the colours in use (the smallest power of two), and
//   a frame's transparent colour keeps an entry of its own.
// - dither: error diffusion for the quality method.
// - optimize: lossless frame optimisation. Each frame, against the screen as
//   a browser composes it, holds only the smallest rectangle that changes,
//   the frame before it left in place or cleared (disposal 2), whichever
//   leaves less to draw; pixels that already show become transparent where
//   that makes the frame smaller (the encodings are tried, the smallest
//   kept); colour tables hold the colours in use, no frame repeats the
//   global table, the global table ends at the last entry in use, and each
//   frame's LZW codes are as narrow as its indices allow. Every composed
//   frame, delay and the loop count stay the same (gif_optimize.h).
#pragma once

#include "color/reduce.h"
#include "gif/gif_image.h"
#include "platform/stream.h"

namespace fw {

struct GifSaveOptions {
  ReductionMethod reduction = kDefaultReduction;
  bool dither = false;
  bool optimize = false;
  // Threads that reduce and encode frames; 0: one per core, 1: serial. The
  // file is the same for any count.
  int threads = 0;

  // True when the file is the design's (threads aside).
  bool Plain() const { return reduction == kDefaultReduction && !optimize; }
};

// The options the document's save entry (SaveToStream, SaveToFile and the
// clipboard's GIF data) uses; the design's output with every core until set.
void SetGifSaveOptions(const GifSaveOptions& options);
const GifSaveOptions& GifSaveOptionsInUse();

// WriteGif with the options.
void WriteGif(TGIFImage& document, TMemoryStream& destination, bool with_length, const GifSaveOptions& options);

}  // namespace fw
