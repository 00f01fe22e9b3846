// Pixel helpers shared by the bitmap's units: bitmap.cpp (the bitmap and
// its size limits), canvas.cpp (drawing and stretching), pixel_convert.cpp
// (palettes and depth conversion) and bmp_file.cpp (the file format). Not a
// surface for other code: they take rows as a bitmap stores them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/bitmap.h"
#include "platform/bmp_file.h"
#include "platform/color.h"
#include "platform/graphics.h"
#include "platform/page_memory.h"
#include "platform/pixels.h"

namespace fw::dib {

// EInvalidGraphic "Bitmap image is not valid".
[[noreturn]] void Invalid();
// A size beyond the limit is refused like an allocation that failed
// (EOutOfMemory).
[[noreturn]] void TooLarge();

// The pixel format that stores `bits` per pixel; pfCustom for any other.
TPixelFormat FormatOfBits(int bits);

// Drawing works in plain RGB: system colours become their fixed values and
// the palette-relative flag (and any other high bits) is dropped.
inline TColor DrawColor(TColor c) { return ColorToRGB(c) & 0xFFFFFF; }

inline TColor QuadColor(const TRGBQuad& q) { return RGB(q.red, q.green, q.blue); }

inline TRGBQuad ColorQuad(TColor c) {
  TRGBQuad q;
  q.red = GetRValue(c);
  q.green = GetGValue(c);
  q.blue = GetBValue(c);
  return q;
}

// Black and white (1 bit), the 16 classic colours (4 bits), 3-3-2 (8 bits);
// empty above 8 bits.
TPalette BlackWhitePalette();
TPalette DefaultPalette(int bits);
// The same colours in the same order (reserved bytes aside).
bool SameColors(const TPalette& a, const TPalette& b);

// An index without a palette entry shows black.
inline TColor IndexColor(const TPalette& pal, uint8_t index) {
  return index < pal.size() ? QuadColor(pal[index]) : clBlack;
}

// Colour of pixel x of a stored row of `bits` per pixel.
inline TColor GetColor(const uint8_t* row, int32_t x, int bits, const TPalette& pal) {
  switch (bits) {
    case 24: return RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    case 32: return RGB(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
    default: return IndexColor(pal, PackedIndex(row, x, bits));
  }
}

// True-colour pixels: blue, green, red (and a reserved 0 at 32 bits).
inline void PutRgb(uint8_t* row, int32_t x, int bits, TColor c) {
  uint8_t* p = row + (bits == 32 ? 4 * size_t(x) : 3 * size_t(x));
  p[0] = GetBValue(c);
  p[1] = GetGValue(c);
  p[2] = GetRValue(c);
  if (bits == 32) p[3] = 0;
}

// Nearest palette entry of a colour (NearestPaletteIndex over the entries a
// depth of `bits` can address). A small direct-mapped cache makes
// whole-picture mapping cheap.
class NearestIndex {
 public:
  NearestIndex(const TPalette& pal, int bits, bool cached)
      : entries_(pal.data(), std::min<size_t>(pal.size(), size_t(1) << bits)) {
    if (cached) {
      keys_.assign(kCacheSize, 0xFFFFFFFFu);
      values_.assign(kCacheSize, 0);
    }
  }

  uint8_t operator()(TColor rgb) {
    if (keys_.empty()) return NearestPaletteIndex(entries_, rgb);
    const size_t slot = (rgb ^ (rgb >> 11) ^ (rgb >> 19)) & (kCacheSize - 1);
    if (keys_[slot] != rgb) {
      keys_[slot] = rgb;
      values_[slot] = NearestPaletteIndex(entries_, rgb);
    }
    return values_[slot];
  }

 private:
  static constexpr size_t kCacheSize = 4096;

  std::span<const TRGBQuad> entries_;
  std::vector<uint32_t> keys_;
  std::vector<uint8_t> values_;
};

// A pixel buffer with its geometry, as the conversions see it.
using PixelBuffer = DibPixels;

// Raises EInvalidGraphic kPictureTooLarge for a size past kMaxBitmapPixels,
// TooLarge for a negative one.
void CheckSize(int64_t w, int64_t h);
// Pixel memory of size bytes, all 0 (ZeroedBuffer) or to be written in full
// by the caller, padding included (PixelMemory).
PageBlock ZeroedBuffer(uint64_t size);
PageBlock PixelMemory(uint64_t size);

// Fills pixels [x0, x1) of one row with a stored value: a palette index or,
// at 24 and 32 bits, a colour.
void FillRow(uint8_t* row, int32_t x0, int32_t x1, int bits, TColor rgb, uint8_t index);

// Converts a buffer to another depth. For an indexed target: when keep_indices
// is allowed and the source is indexed with a palette and indices that fit, the
// indices and palette are kept as they are; otherwise every colour maps to the
// nearest entry of target_palette.
PixelBuffer ConvertBuffer(const PixelBuffer& src, int bits, const TPalette& target_palette, bool keep_indices);

}  // namespace fw::dib
