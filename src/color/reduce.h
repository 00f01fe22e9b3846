// Colour reduction of a bitmap to an indexed image of 8 bits per pixel or
// less, the hand-over to the frame encoder.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/bitmap.h"
#include "platform/dib.h"
#include "platform/indexed_image.h"

namespace fw {

enum class ReductionMethod {
  ReduceHistogram = 0,
  ReduceMedianCut,
  ReduceFixed784,
  ReduceFixed666,
  ReduceChannelCycle,
  ReduceGrey,
  // libimagequant's palette, nearest entries (color/quality.h); not one of
  // the design's methods, so never a default.
  ReduceQuality
};

// The method used for every picture of more than 8 bits per pixel.
inline constexpr ReductionMethod kDefaultReduction = ReductionMethod::ReduceHistogram;

// The text shown before a refused conversion ends in a silent abort.
inline constexpr const char* kFunctionNotImplemented = "Function not yet implemented";

// Returns the bitmap reduced to the pixel format:
// - the bitmap's own pixels and palette when it already has that format
//   (unless the method is ReduceGrey, which always reduces);
// - pf1bit, pf4bit: black and white, or the 16 classic colours, by nearest
//   colour;
// - pf8bit: the 24-bit picture (CaptureRgb24) reduced by the method, with a
//   256-entry palette; important_colors is the method's count of colours
//   that matter (median cut: the colours made; the fixed palettes: 224 and
//   216; 0 for the others).
// An empty bitmap raises EInvalidGraphic "Bitmap image is not valid"; any
// other pixel format shows "Function not yet implemented" and raises EAbort.
IndexedImage ReduceBitmap(TBitmap& bitmap, TPixelFormat pixel_format, ReductionMethod method);
// The same, keeping a transparent colour `key` (clNone: none) through the
// histogram reduction to 8 bits. When the reduced palette would not give
// exactly the pixels of the key colour one entry of that colour (the palette
// lost the colour, or other colours share its entry), the picture is reduced
// to 255 colours and entry 255 becomes the key colour, taken by exactly those
// pixels. *key_index (when given) receives the entry of the key colour's
// pixels, or -1 when there is none (no pixel has that colour, another method,
// another format).
IndexedImage ReduceBitmap(TBitmap& bitmap, TPixelFormat pixel_format, ReductionMethod method, TColor key,
                          int32_t* key_index);

// The bitmap's pixels as 24-bit rows (blue, green, red), bottom-up, each
// padded to a multiple of 4 bytes: what every reduction method reads.
// Indexed pixels take their colours from the palette (an index past its end
// is black); 32-bit pixels lose their fourth byte.
std::vector<uint8_t> CaptureRgb24(TBitmap& bitmap);

// Fills the info header that describes the bitmap at the pixel format
// (biSize 40, the bitmap's width and height, one plane, 1/4/8/24 bits or the
// bitmap's own for other formats, uncompressed, biSizeImage of the padded
// rows) and returns the size of the header with its colour table: 40 + 4 x
// 2^bits for 8 bits or less, 40 above.
uint32_t PrepareInfoHeader(TBitmap& bitmap, BitmapInfoHeader& header, TPixelFormat pixel_format);

}  // namespace fw
