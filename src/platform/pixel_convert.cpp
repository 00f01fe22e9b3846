// Palettes and the conversion of pixels from one depth to another.
#include <algorithm>
#include <cstring>

#include "platform/dib_pixels.h"
#include "platform/errors.h"

namespace fw::dib {

void Invalid() { throw EInvalidGraphic(kBitmapInvalid); }

void TooLarge() { throw EOutOfMemory(); }

TPixelFormat FormatOfBits(int bits) {
  switch (bits) {
    case 1: return TPixelFormat::pf1bit;
    case 4: return TPixelFormat::pf4bit;
    case 8: return TPixelFormat::pf8bit;
    case 24: return TPixelFormat::pf24bit;
    case 32: return TPixelFormat::pf32bit;
    // Every other depth, 16 included, ends up as pfCustom.
    default: return TPixelFormat::pfCustom;
  }
}

TPalette BlackWhitePalette() { return {ColorQuad(clBlack), ColorQuad(clWhite)}; }

// The 16 colours of the classic VGA palette in their usual order.
static TPalette Vga16Palette() {
  const TColor colors[16] = {clBlack, clMaroon, clGreen, clOlive, clNavy, clPurple,
                             clTeal,  clSilver, clGray,  clRed,   clLime, clYellow,
                             clBlue,  clFuchsia, clAqua, clWhite};
  TPalette p;
  for (TColor c : colors) p.push_back(ColorQuad(c));
  return p;
}

// 3 bits of red, 3 of green, 2 of blue: index = r << 5 | g << 2 | b.
static TPalette Palette332() {
  TPalette p(256);
  for (int i = 0; i < 256; ++i) {
    // Each field is stretched so that its top level gives 255. Index 182 (binary 101 101 10) gives
    // red 5 * 255 / 7 = 182, green 182 and blue 2 * 255 / 3 = 170.
    p[i].red = uint8_t(((i >> 5) & 7) * 255 / 7);
    p[i].green = uint8_t(((i >> 2) & 7) * 255 / 7);
    p[i].blue = uint8_t((i & 3) * 255 / 3);
  }
  return p;
}

TPalette DefaultPalette(int bits) {
  switch (bits) {
    case 1: return BlackWhitePalette();
    case 4: return Vga16Palette();
    case 8: return Palette332();
    default: return {};
  }
}

// Compares position by position, since pixels refer to entries by index: the same colours in
// another order count as different.
bool SameColors(const TPalette& a, const TPalette& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (QuadColor(a[i]) != QuadColor(b[i])) return false;
  }
  return true;
}

void CheckSize(int64_t w, int64_t h) {
  // Must come before the casts below, where -1 would turn into a huge unsigned value. A side of 0
  // passes.
  if (w < 0 || h < 0) TooLarge();
  // Only the count of pixels: a bitmap made in memory (a composed screen, a
  // resized picture) is not a picture read under a document's budget.
  if (uint64_t(w) * uint64_t(h) > kMaxBitmapPixels) {
    throw EInvalidGraphic(Format(kPictureTooLarge, static_cast<unsigned long long>(w),
                                 static_cast<unsigned long long>(h)));
  }
}

PageBlock ZeroedBuffer(uint64_t size) {
  // Matters where size_t is narrower than 64 bits: the cast below would otherwise cut the size and
  // give too small a block.
  if (size > SIZE_MAX) TooLarge();
  return PageBlock::Cleared(size_t(size));
}

// Unlike ZeroedBuffer, leaves the contents unspecified, so the caller must write each byte before
// reading it.
PageBlock PixelMemory(uint64_t size) {
  if (size > SIZE_MAX) TooLarge();
  return PageBlock(size_t(size));
}

// Fills pixels [x0, x1) of one row with a stored value: a palette index or,

// at 24 and 32 bits, a colour.
void FillRow(uint8_t* row, int32_t x0, int32_t x1, int bits, TColor rgb, uint8_t index) {
  // Besides skipping empty spans, this keeps a negative length from becoming a huge size_t in the
  // memset below.
  if (x0 >= x1) return;
  switch (bits) {
    case 8: std::memset(row + x0, index, size_t(x1 - x0)); break;
    case 24:
    case 32:
      for (int32_t x = x0; x < x1; ++x) PutRgb(row, x, bits, rgb);
      break;
    default: {
      // Whole bytes at once in the middle of the span.
      const int per_byte = 8 / bits;
      // One byte with the index in each of its pixels: at 4 bits, index 10 gives 0x0A * 0x11 =
      // 0xAA.
      const uint8_t pattern = bits == 1 ? (index & 1 ? 0xFF : 0x00) : uint8_t((index & 0x0F) * 0x11);
      int32_t x = x0;
      while (x < x1 && x % per_byte != 0) SetPackedIndex(row, x++, bits, index);
      // The end of the last byte lying wholly inside the span. At 4 bits with x0 = 3 and x1 = 9,
      // the loop above sets pixel 3, whole_end is 4 + 5 / 2 * 2 = 8, memset fills bytes 2 and 3,
      // and the last loop sets pixel 8.
      const int32_t whole_end = x + (x1 - x) / per_byte * per_byte;
      if (whole_end > x) {
        std::memset(row + x / per_byte, pattern, size_t((whole_end - x) / per_byte));
        x = whole_end;
      }
      while (x < x1) SetPackedIndex(row, x++, bits, index);
      break;
    }
  }
}

// Above 8 bits, each pixel's colour is looked up and written out, and the result has no palette.
// At 8 bits or fewer, the indices are copied along with the source palette if keep_indices asks
// for it and they fit; otherwise each colour is matched to target_palette.
PixelBuffer ConvertBuffer(const PixelBuffer& src, int bits, const TPalette& target_palette,
                          bool keep_indices) {
  PixelBuffer dst;
  dst.width = src.width;
  dst.height = src.height;
  dst.bits = bits;
  dst.stride = size_t(DibStride(uint64_t(src.width), bits));
  // Cleared memory is needed because SetPackedIndex merges into the byte already there; unused
  // bits and padding at the end of a row thus stay 0.
  dst.data = ZeroedBuffer(uint64_t(dst.stride) * uint64_t(src.height));
  if (bits > 8) {
    for (int32_t y = 0; y < src.height; ++y) {
      const uint8_t* s = src.Row(y);
      uint8_t* d = dst.Row(y);
      for (int32_t x = 0; x < src.width; ++x) PutRgb(d, x, bits, GetColor(s, x, src.bits, src.palette));
    }
    return dst;
  }
  const size_t max_entries = size_t(1) << bits;
  // A short palette alone proves nothing, as a pixel may hold an index past its end. Going from 8
  // to 4 bits, a single index of 16 or more sends the whole picture to colour matching, since
  // storing it would drop its high bits.
  if (keep_indices && src.bits <= 8 && src.palette.size() <= max_entries) {
    bool fits = true;
    for (int32_t y = 0; y < src.height && fits; ++y) {
      const uint8_t* s = src.Row(y);
      for (int32_t x = 0; x < src.width; ++x) {
        if (PackedIndex(s, x, src.bits) >= max_entries) {
          fits = false;
          break;
        }
      }
    }
    if (fits) {
      dst.palette = src.palette;
      for (int32_t y = 0; y < src.height; ++y) {
        const uint8_t* s = src.Row(y);
        uint8_t* d = dst.Row(y);
        for (int32_t x = 0; x < src.width; ++x) SetPackedIndex(d, x, bits, PackedIndex(s, x, src.bits));
      }
      return dst;
    }
  }
  dst.palette = target_palette;
  // Built from dst.palette, already set above, so the indices stored below refer to the palette
  // the result carries.
  NearestIndex nearest(dst.palette, bits, true);
  for (int32_t y = 0; y < src.height; ++y) {
    const uint8_t* s = src.Row(y);
    uint8_t* d = dst.Row(y);
    for (int32_t x = 0; x < src.width; ++x) {
      SetPackedIndex(d, x, bits, nearest(GetColor(s, x, src.bits, src.palette)));
    }
  }
  return dst;
}

}  // namespace fw::dib
