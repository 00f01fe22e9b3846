#include "platform/bitmap.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "platform/dib.h"
#include "platform/errors.h"
#include "platform/stream.h"

namespace fw {

namespace {

constexpr uint64_t kMaxPixels = kMaxBitmapPixels;

[[noreturn]] void Invalid() { throw EInvalidGraphic(kBitmapInvalid); }

// A size beyond the limit is refused like an allocation that failed.
[[noreturn]] void TooLarge() { throw EOutOfMemory(); }

bool IsStorableFormat(TPixelFormat pf) { return BitsOfPixelFormat(pf) != 0; }

TPixelFormat FormatOfBits(int bits) {
  switch (bits) {
    case 1: return TPixelFormat::pf1bit;
    case 4: return TPixelFormat::pf4bit;
    case 8: return TPixelFormat::pf8bit;
    case 24: return TPixelFormat::pf24bit;
    case 32: return TPixelFormat::pf32bit;
    default: return TPixelFormat::pfCustom;
  }
}

// Drawing works in plain RGB: system colours become their fixed values and
// the palette-relative flag (and any other high bits) is dropped.
TColor DrawColor(TColor c) { return ColorToRGB(c) & 0xFFFFFF; }

TColor QuadColor(const TRGBQuad& q) { return RGB(q.red, q.green, q.blue); }

TRGBQuad ColorQuad(TColor c) {
  TRGBQuad q;
  q.red = GetRValue(c);
  q.green = GetGValue(c);
  q.blue = GetBValue(c);
  return q;
}

TPalette BlackWhitePalette() { return {ColorQuad(clBlack), ColorQuad(clWhite)}; }

// The 16 colours of the classic VGA palette in their usual order.
TPalette Vga16Palette() {
  const TColor colors[16] = {clBlack, clMaroon, clGreen, clOlive, clNavy, clPurple,
                             clTeal,  clSilver, clGray,  clRed,   clLime, clYellow,
                             clBlue,  clFuchsia, clAqua, clWhite};
  TPalette p;
  for (TColor c : colors) p.push_back(ColorQuad(c));
  return p;
}

// 3 bits of red, 3 of green, 2 of blue: index = r << 5 | g << 2 | b.
TPalette Palette332() {
  TPalette p(256);
  for (int i = 0; i < 256; ++i) {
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

bool SameColors(const TPalette& a, const TPalette& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (QuadColor(a[i]) != QuadColor(b[i])) return false;
  }
  return true;
}

// ---- raw pixel access (rows as stored, x counted from the left) -------------

inline uint8_t GetIndex(const uint8_t* row, int32_t x, int bits) {
  switch (bits) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
    default: return row[x];
  }
}

inline void PutIndex(uint8_t* row, int32_t x, int bits, uint8_t index) {
  switch (bits) {
    case 1: {
      const uint8_t mask = uint8_t(0x80 >> (x & 7));
      row[x >> 3] = (index & 1) ? uint8_t(row[x >> 3] | mask) : uint8_t(row[x >> 3] & ~mask);
      break;
    }
    case 4:
      if (x & 1) {
        row[x >> 1] = uint8_t((row[x >> 1] & 0xF0) | (index & 0x0F));
      } else {
        row[x >> 1] = uint8_t((row[x >> 1] & 0x0F) | (index << 4));
      }
      break;
    default: row[x] = index; break;
  }
}

// An index without a palette entry shows black.
inline TColor IndexColor(const TPalette& pal, uint8_t index) {
  return index < pal.size() ? QuadColor(pal[index]) : clBlack;
}

inline TColor GetColor(const uint8_t* row, int32_t x, int bits, const TPalette& pal) {
  switch (bits) {
    case 24: return RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    case 32: return RGB(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
    default: return IndexColor(pal, GetIndex(row, x, bits));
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

// Nearest palette entry of a colour: an exact match first, else the entry at
// the smallest squared RGB distance (the lowest index on ties). A small
// direct-mapped cache makes whole-picture mapping cheap.
class NearestIndex {
 public:
  NearestIndex(const TPalette& pal, int bits, bool cached)
      : pal_(pal), count_(std::min<size_t>(pal.size(), size_t(1) << bits)) {
    if (cached) {
      keys_.assign(kCacheSize, 0xFFFFFFFFu);
      values_.assign(kCacheSize, 0);
    }
  }

  uint8_t operator()(TColor rgb) {
    if (keys_.empty()) return Search(rgb);
    const size_t slot = (rgb ^ (rgb >> 11) ^ (rgb >> 19)) & (kCacheSize - 1);
    if (keys_[slot] != rgb) {
      keys_[slot] = rgb;
      values_[slot] = Search(rgb);
    }
    return values_[slot];
  }

 private:
  static constexpr size_t kCacheSize = 4096;

  uint8_t Search(TColor rgb) const {
    const int r = GetRValue(rgb), g = GetGValue(rgb), b = GetBValue(rgb);
    uint32_t best = 0xFFFFFFFFu;
    uint8_t best_index = 0;
    for (size_t i = 0; i < count_; ++i) {
      const int dr = r - pal_[i].red, dg = g - pal_[i].green, db = b - pal_[i].blue;
      const uint32_t d = uint32_t(dr * dr + dg * dg + db * db);
      if (d < best) {
        best = d;
        best_index = uint8_t(i);
        if (d == 0) break;
      }
    }
    return best_index;
  }

  const TPalette& pal_;
  size_t count_;
  std::vector<uint32_t> keys_;
  std::vector<uint8_t> values_;
};

// A pixel buffer with its geometry, as the conversions and the canvas see it.
struct PixelBuffer {
  int32_t width = 0;
  int32_t height = 0;
  int bits = 24;
  size_t stride = 0;
  PageBlock data;
  TPalette palette;

  uint8_t* Row(int32_t y) { return data.Data() + size_t(height - 1 - y) * stride; }
  const uint8_t* Row(int32_t y) const { return data.Data() + size_t(height - 1 - y) * stride; }
};

void CheckSize(int64_t w, int64_t h) {
  if (w < 0 || h < 0 || uint64_t(w) * uint64_t(h) > kMaxPixels) TooLarge();
}

// Pixel memory of size bytes, all 0 (ZeroedBuffer) or to be written in full
// by the caller, padding included (PixelMemory).
PageBlock ZeroedBuffer(uint64_t size) {
  if (size > SIZE_MAX) TooLarge();
  return PageBlock::Cleared(size_t(size));
}

PageBlock PixelMemory(uint64_t size) {
  if (size > SIZE_MAX) TooLarge();
  return PageBlock(size_t(size));
}

// Fills pixels [x0, x1) of one row with a stored value: a palette index or,
// at 24 and 32 bits, a colour.
void FillRow(uint8_t* row, int32_t x0, int32_t x1, int bits, TColor rgb, uint8_t index) {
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
      const uint8_t pattern = bits == 1 ? (index & 1 ? 0xFF : 0x00) : uint8_t((index & 0x0F) * 0x11);
      int32_t x = x0;
      while (x < x1 && x % per_byte != 0) PutIndex(row, x++, bits, index);
      const int32_t whole_end = x + (x1 - x) / per_byte * per_byte;
      if (whole_end > x) {
        std::memset(row + x / per_byte, pattern, size_t((whole_end - x) / per_byte));
        x = whole_end;
      }
      while (x < x1) PutIndex(row, x++, bits, index);
      break;
    }
  }
}

// Converts a buffer to another depth. For an indexed target: when keep_indices
// is allowed and the source is indexed with a palette and indices that fit, the
// indices and palette are kept as they are; otherwise every colour maps to the
// nearest entry of target_palette.
PixelBuffer ConvertBuffer(const PixelBuffer& src, int bits, const TPalette& target_palette,
                          bool keep_indices) {
  PixelBuffer dst;
  dst.width = src.width;
  dst.height = src.height;
  dst.bits = bits;
  dst.stride = size_t(DibStride(uint64_t(src.width), bits));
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
  if (keep_indices && src.bits <= 8 && src.palette.size() <= max_entries) {
    bool fits = true;
    for (int32_t y = 0; y < src.height && fits; ++y) {
      const uint8_t* s = src.Row(y);
      for (int32_t x = 0; x < src.width; ++x) {
        if (GetIndex(s, x, src.bits) >= max_entries) {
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
        for (int32_t x = 0; x < src.width; ++x) PutIndex(d, x, bits, GetIndex(s, x, src.bits));
      }
      return dst;
    }
  }
  dst.palette = target_palette;
  NearestIndex nearest(dst.palette, bits, true);
  for (int32_t y = 0; y < src.height; ++y) {
    const uint8_t* s = src.Row(y);
    uint8_t* d = dst.Row(y);
    for (int32_t x = 0; x < src.width; ++x) {
      PutIndex(d, x, bits, nearest(GetColor(s, x, src.bits, src.palette)));
    }
  }
  return dst;
}

// ---- BMP reading ---------------------------------------------------------

// A colour channel of a bit-field pixel: the mask must be one run of bits.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int width = 0;

  static Channel Of(uint32_t mask) {
    Channel c;
    c.mask = mask;
    if (mask == 0) return c;
    while (((mask >> c.shift) & 1) == 0) ++c.shift;
    const uint64_t run = uint64_t(mask) >> c.shift;
    while ((run >> c.width) & 1) ++c.width;
    if ((run >> c.width) != 0) Invalid();  // holes in the mask
    return c;
  }

  // The channel scaled to 0..255.
  uint8_t Get(uint32_t pixel) const {
    if (width == 0) return 0;
    const uint32_t v = (pixel & mask) >> shift;
    if (width >= 8) return uint8_t(v >> (width - 8));
    const uint32_t max = (1u << width) - 1;
    return uint8_t((v * 255 + max / 2) / max);
  }
};

struct DecodedBmp {
  PixelBuffer buffer;
  size_t consumed = 0;  // bytes of the stream that belong to the image
};

// Decodes the BMP file image at p[0..n). Every offset and size is checked
// against n in 64-bit arithmetic before it is used.
DecodedBmp DecodeBmp(const uint8_t* p, size_t n) {
  if (n < kBmpFileHeaderSize + 4 || p[0] != 'B' || p[1] != 'M') Invalid();
  const BitmapFileHeader fh = DecodeFileHeader(p);
  const uint64_t header_size = GetLE32(p + kBmpFileHeaderSize);

  int64_t width = 0, height = 0;
  int bits = 0;
  uint32_t compression = 0;
  uint64_t colors_used = 0;
  uint64_t size_image = 0;
  uint64_t palette_pos = 0;
  uint64_t entry_size = 4;
  uint32_t masks[4] = {0, 0, 0, 0};
  bool top_down = false;

  if (header_size == 12) {
    // OS/2 BITMAPCOREHEADER: 16-bit sizes, 3-byte palette entries, always bottom-up.
    if (n < kBmpFileHeaderSize + 12) Invalid();
    const uint8_t* h = p + kBmpFileHeaderSize;
    width = GetLE16(h + 4);
    height = GetLE16(h + 6);
    bits = GetLE16(h + 10);
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24) Invalid();
    entry_size = 3;
    palette_pos = kBmpFileHeaderSize + 12;
  } else if (header_size >= kBmpInfoHeaderSize) {
    // BITMAPINFOHEADER and its larger successors (V4, V5, OS/2 2.x), which all
    // begin with the same 40 bytes.
    if (kBmpFileHeaderSize + header_size > n) Invalid();
    const BitmapInfoHeader ih = DecodeInfoHeader(p + kBmpFileHeaderSize);
    width = ih.biWidth;
    height = ih.biHeight;
    bits = ih.biBitCount;
    compression = ih.biCompression;
    colors_used = ih.biClrUsed;
    size_image = ih.biSizeImage;
    palette_pos = kBmpFileHeaderSize + header_size;
    // The 64-byte OS/2 2.x header gives 3 and 4 other meanings (Huffman, RLE24).
    if (header_size == 64 && (compression == 3 || compression == 4)) Invalid();
    if (compression == 3 || compression == 6) {
      const int mask_count = compression == 6 ? 4 : 3;
      if (header_size >= 52 + (compression == 6 ? 4u : 0u)) {
        // V2 and later headers carry the masks themselves.
        for (int i = 0; i < mask_count; ++i) masks[i] = GetLE32(p + kBmpFileHeaderSize + 40 + 4 * i);
      } else {
        // After a 40-byte header the masks follow it.
        if (palette_pos + 4u * mask_count > n) Invalid();
        for (int i = 0; i < mask_count; ++i) masks[i] = GetLE32(p + palette_pos + 4 * i);
        palette_pos += 4u * mask_count;
      }
      if (header_size >= 56 && compression == 3) masks[3] = GetLE32(p + kBmpFileHeaderSize + 52);
    }
  } else {
    Invalid();
  }

  if (width <= 0 || height == 0) Invalid();
  if (height < 0) {
    top_down = true;
    height = -height;  // int64: also fine for the smallest int32
  }
  // The size the pixels will take once read (16-bit pictures become 24),
  // checked before anything is allocated: a run-length file of a hundred
  // bytes can declare any size.
  if (!PictureFits(uint64_t(width), uint64_t(height), bits == 16 ? 24 : bits)) Invalid();

  switch (compression) {
    case 0:
      if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) Invalid();
      break;
    case 1:  // RLE8; run-length pictures are always stored bottom-up
      if (bits != 8 || top_down) Invalid();
      break;
    case 2:  // RLE4
      if (bits != 4 || top_down) Invalid();
      break;
    case 3:  // bit fields
    case 6:  // bit fields with alpha
      if (bits != 16 && bits != 32) Invalid();
      break;
    default: Invalid();
  }

  DecodedBmp out;
  PixelBuffer& img = out.buffer;
  img.width = int32_t(width);
  img.height = int32_t(height);

  // Colour table: biClrUsed entries (all 2^bits when 0); a count beyond 2^bits
  // only means that the file carries unused entries, which are skipped.
  uint64_t palette_end = palette_pos;
  if (bits <= 8) {
    const uint64_t max_entries = uint64_t(1) << bits;
    uint64_t count = max_entries;
    if (entry_size == 4 && colors_used != 0) count = std::min(colors_used, max_entries);
    palette_end = palette_pos + count * entry_size;
    if (palette_end > n) Invalid();
    img.palette.resize(size_t(count));
    for (uint64_t i = 0; i < count; ++i) {
      const uint8_t* e = p + palette_pos + i * entry_size;
      img.palette[i].blue = e[0];
      img.palette[i].green = e[1];
      img.palette[i].red = e[2];
      img.palette[i].reserved = entry_size == 4 ? e[3] : 0;
    }
  }

  // Pixel data: at bfOffBits, or straight after the colour table when a
  // writer left that field zero. It may not point into the headers or the table.
  const uint64_t data_pos = fh.bfOffBits != 0 ? fh.bfOffBits : palette_end;
  if (data_pos < palette_end || data_pos > n) Invalid();
  const uint64_t data_size = n - data_pos;
  const uint8_t* data = p + data_pos;

  img.bits = bits <= 8 ? bits : (bits == 32 ? 32 : 24);
  img.stride = size_t(DibStride(uint64_t(width), img.bits));
  const uint64_t out_size = uint64_t(img.stride) * uint64_t(height);

  if (compression == 1 || compression == 2) {
    if (size_image > data_size) Invalid();
    const uint64_t rle_size = size_image != 0 ? size_image : data_size;
    img.data = ZeroedBuffer(out_size);
    // Coordinates from the bottom-left corner, which is how the runs are laid
    // out and how the buffer is stored.
    uint64_t i = 0;
    int64_t x = 0, y = 0;
    bool ended = false;
    auto put = [&](uint8_t index) {
      // Runs that go past the end of a row or below the picture are clipped,
      // as the platform's own decoder does; encoders emit them.
      if (x < width && y < height) PutIndex(img.data.Data() + size_t(y) * img.stride, int32_t(x), bits, index);
      ++x;
    };
    while (!ended) {
      if (i + 2 > rle_size) Invalid();  // the data stops before its end-of-bitmap code
      const uint8_t a = data[i], b = data[i + 1];
      i += 2;
      if (a != 0) {
        for (int k = 0; k < a; ++k) put(bits == 8 ? b : ((k & 1) ? (b & 0x0F) : (b >> 4)));
      } else if (b == 0) {
        x = 0;
        ++y;
      } else if (b == 1) {
        ended = true;
      } else if (b == 2) {
        if (i + 2 > rle_size) Invalid();
        x += data[i];
        y += data[i + 1];
        i += 2;
      } else {
        // Absolute mode: b pixels, then padding to a 16-bit boundary.
        const uint64_t bytes = bits == 8 ? b : (uint64_t(b) + 1) / 2;
        if (i + bytes > rle_size) Invalid();
        for (int k = 0; k < b; ++k) {
          put(bits == 8 ? data[i + k] : ((k & 1) ? (data[i + k / 2] & 0x0F) : (data[i + k / 2] >> 4)));
        }
        i += (bytes + 1) & ~uint64_t(1);
        if (i > rle_size) Invalid();
      }
    }
    out.consumed = size_t(data_pos + i);
    return out;
  }

  const uint64_t in_stride = DibStride(uint64_t(width), bits);
  const uint64_t in_size = in_stride * uint64_t(height);
  if (in_size > data_size) Invalid();
  // Every byte is written below: the pixels of each row, then its padding.
  img.data = PixelMemory(out_size);
  out.consumed = size_t(data_pos + in_size);
  const size_t out_row_bytes = size_t((uint64_t(width) * img.bits + 7) / 8);
  for (int64_t sy = 0; sy < height; ++sy) {
    uint8_t* row = img.data.Data() + size_t(sy) * img.stride;
    std::memset(row + out_row_bytes, 0, img.stride - out_row_bytes);
  }

  // File row r holds picture row r from the top when top-down, else from the bottom.
  auto source_row = [&](int64_t stored_y) -> const uint8_t* {
    const int64_t r = top_down ? height - 1 - stored_y : stored_y;
    return data + uint64_t(r) * in_stride;
  };

  if (bits <= 8 || bits == 24 || (bits == 32 && compression == 0)) {
    const size_t row_bytes = size_t((uint64_t(width) * bits + 7) / 8);
    for (int64_t sy = 0; sy < height; ++sy) {
      std::memcpy(img.data.Data() + size_t(sy) * img.stride, source_row(sy), row_bytes);
    }
    return out;
  }

  // 16 bits (5-5-5 unless bit fields say otherwise) and 32-bit bit fields.
  if (compression == 0) {
    masks[0] = 0x7C00;
    masks[1] = 0x03E0;
    masks[2] = 0x001F;
  }
  const Channel red = Channel::Of(masks[0]);
  const Channel green = Channel::Of(masks[1]);
  const Channel blue = Channel::Of(masks[2]);
  const Channel alpha = Channel::Of(masks[3]);
  for (int64_t sy = 0; sy < height; ++sy) {
    const uint8_t* s = source_row(sy);
    uint8_t* d = img.data.Data() + size_t(sy) * img.stride;
    for (int64_t x = 0; x < width; ++x) {
      const uint32_t px = bits == 16 ? GetLE16(s + 2 * x) : GetLE32(s + 4 * x);
      if (img.bits == 32) {
        d[4 * x] = blue.Get(px);
        d[4 * x + 1] = green.Get(px);
        d[4 * x + 2] = red.Get(px);
        d[4 * x + 3] = alpha.Get(px);
      } else {
        d[3 * x] = blue.Get(px);
        d[3 * x + 1] = green.Get(px);
        d[3 * x + 2] = red.Get(px);
      }
    }
  }
  return out;
}

}  // namespace

// ---- free functions --------------------------------------------------------

int BitsOfPixelFormat(TPixelFormat pf) {
  switch (pf) {
    case TPixelFormat::pf1bit: return 1;
    case TPixelFormat::pf4bit: return 4;
    case TPixelFormat::pf8bit: return 8;
    case TPixelFormat::pfDevice:
    case TPixelFormat::pf24bit: return 24;
    case TPixelFormat::pf32bit: return 32;
    default: return 0;
  }
}

uint64_t DibStride(uint64_t width, int bits) { return ((width * uint64_t(bits) + 31) / 32) * 4; }

uint64_t PictureBytes(uint64_t width, uint64_t height, int bits) {
  // Sizes beyond 2^32 on a side are nothing a file format can state; they
  // saturate rather than wrap.
  if (width > 0xFFFFFFFFu || height > 0xFFFFFFFFu || bits < 0 || bits > 64) return UINT64_MAX;
  const uint64_t stride = DibStride(width, bits);
  if (height != 0 && stride > UINT64_MAX / height) return UINT64_MAX;
  return stride * height;
}

bool PictureFits(uint64_t width, uint64_t height, int bits) {
  if (width > 0xFFFFFFFFu || height > 0xFFFFFFFFu) return false;
  if (width * height > kMaxBitmapPixels) return false;
  return PictureBytes(width, height, bits) <= kMaxDecodedBytes;
}

// ---- TCanvas ---------------------------------------------------------------

namespace {

// The pixels of one bitmap as the drawing code reads or writes them.
struct View {
  uint8_t* bits;
  size_t stride;
  int32_t width;
  int32_t height;
  int bpp;
  const TPalette* palette;
  uint8_t* Row(int32_t y) const { return bits + size_t(height - 1 - y) * stride; }
};

// Nearest-neighbour copy of the source rectangle s of src into the
// destination rectangle d of dst, clipped to dst. A destination pixel takes
// the source pixel under its centre; pixels whose source lies outside the
// source bitmap are left alone, and so are pixels of the key colour when
// keyed.
void StretchCopy(const View& dst, const TRect& d, const View& src, const TRect& s, bool keyed,
                 TColor key) {
  // 64-bit sizes: a rectangle may span more than an int32 can hold.
  const int64_t dw = int64_t(d.right) - d.left, dh = int64_t(d.bottom) - d.top;
  const int64_t sw = int64_t(s.right) - s.left, sh = int64_t(s.bottom) - s.top;
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
  const int32_t x0 = std::max<int32_t>(d.left, 0), x1 = std::min<int32_t>(d.right, dst.width);
  const int32_t y0 = std::max<int32_t>(d.top, 0), y1 = std::min<int32_t>(d.bottom, dst.height);
  if (x0 >= x1 || y0 >= y1) return;
  // Source coordinate under the centre of destination pixel i of n; the
  // product needs more than 64 bits for extreme rectangles.
  auto source_of = [](int64_t i, int64_t origin, int64_t size, int64_t n) {
    return origin + int64_t((__int128(2 * i + 1) * size) / (2 * __int128(n)));
  };

  std::vector<int64_t> sx(size_t(x1 - x0));
  for (int32_t x = x0; x < x1; ++x) sx[size_t(x - x0)] = source_of(int64_t(x) - d.left, s.left, sw, dw);

  // Indexed sources go through per-index tables; an indexed destination with
  // the same colours keeps the indices.
  const bool src_indexed = src.bpp <= 8, dst_indexed = dst.bpp <= 8;
  std::array<TColor, 256> src_colors{};
  std::array<uint8_t, 256> index_map{};
  std::array<bool, 256> skip{};
  if (src_indexed) {
    const bool same = dst_indexed && SameColors(*src.palette, *dst.palette);
    NearestIndex nearest(*dst.palette, dst_indexed ? dst.bpp : 8, false);
    for (int i = 0; i < (1 << src.bpp); ++i) {
      src_colors[i] = IndexColor(*src.palette, uint8_t(i));
      skip[i] = keyed && src_colors[i] == key;
      if (dst_indexed) index_map[i] = same ? uint8_t(i) : nearest(src_colors[i]);
    }
  }
  NearestIndex nearest(*dst.palette, dst_indexed ? dst.bpp : 8, dst_indexed && !src_indexed);

  for (int32_t y = y0; y < y1; ++y) {
    const int64_t syy = source_of(int64_t(y) - d.top, s.top, sh, dh);
    if (syy < 0 || syy >= src.height) continue;
    const uint8_t* srow = src.Row(int32_t(syy));
    uint8_t* drow = dst.Row(y);
    for (int32_t x = x0; x < x1; ++x) {
      const int64_t sxx64 = sx[size_t(x - x0)];
      if (sxx64 < 0 || sxx64 >= src.width) continue;
      const int32_t sxx = int32_t(sxx64);
      if (src_indexed) {
        const uint8_t index = GetIndex(srow, sxx, src.bpp);
        if (skip[index]) continue;
        if (dst_indexed) {
          PutIndex(drow, x, dst.bpp, index_map[index]);
        } else {
          PutRgb(drow, x, dst.bpp, src_colors[index]);
        }
      } else {
        const TColor c = GetColor(srow, sxx, src.bpp, *src.palette);
        if (keyed && c == key) continue;
        if (dst_indexed) {
          PutIndex(drow, x, dst.bpp, nearest(c));
        } else {
          PutRgb(drow, x, dst.bpp, c);
        }
      }
    }
  }
}

View ViewOf(uint8_t* bits, size_t stride, int32_t w, int32_t h, int bpp, const TPalette& pal) {
  return View{bits, stride, w, h, bpp, &pal};
}

}  // namespace

void TCanvas::FillRect(const TRect& r) {
  TBitmap& b = owner_;
  const int32_t x0 = std::max<int32_t>(r.left, 0), x1 = std::min<int32_t>(r.right, b.width_);
  const int32_t y0 = std::max<int32_t>(r.top, 0), y1 = std::min<int32_t>(r.bottom, b.height_);
  if (x0 >= x1 || y0 >= y1) return;
  if (OnChanging) OnChanging(&b);
  const int bits = b.BitsPerPixel();
  const TColor rgb = DrawColor(brush_color_);
  const uint8_t index = bits <= 8 ? NearestIndex(b.palette_, bits, false)(rgb) : 0;
  for (int32_t y = y0; y < y1; ++y) FillRow(b.ScanLine(y), x0, x1, bits, rgb, index);
  if (OnChange) OnChange(&b);
  b.Changed(&b);
}

void TCanvas::Draw(int32_t x, int32_t y, TGraphic& graphic) {
  if (auto* bitmap = dynamic_cast<TBitmap*>(&graphic)) {
    // A stretch draw at the bitmap's own size is a plain copy; it also
    // honours the bitmap's Transparent property.
    StretchDraw(Rect(x, y, int32_t(int64_t(x) + bitmap->width_), int32_t(int64_t(y) + bitmap->height_)),
                *bitmap);
    return;
  }
  graphic.Draw(*this, Rect(x, y, x + graphic.Width(), y + graphic.Height()));
}

void TCanvas::StretchDraw(const TRect& r, TGraphic& graphic) {
  auto* bitmap = dynamic_cast<TBitmap*>(&graphic);
  if (bitmap == nullptr) {
    graphic.Draw(*this, r);
    return;
  }
  if (bitmap->GetEmpty() || owner_.GetEmpty()) return;
  // A transparent bitmap leaves out the pixels of its transparent colour.
  const bool keyed = bitmap->GetTransparent();
  const TColor key = keyed ? DrawColor(bitmap->TransparentColor()) : 0;
  TBitmap& b = owner_;
  if (OnChanging) OnChanging(&b);
  const TRect src = Rect(0, 0, bitmap->width_, bitmap->height_);
  const View dst = ViewOf(b.bits_.Data(), b.stride_, b.width_, b.height_, b.BitsPerPixel(), b.palette_);
  if (bitmap == &b) {
    // Drawing a bitmap onto itself reads from a snapshot.
    const PageBlock copy = PageBlock::CopyOf(b.bits_.Data(), b.bits_.Size());
    const TPalette pal = b.palette_;
    StretchCopy(dst, r, ViewOf(const_cast<uint8_t*>(copy.Data()), b.stride_, b.width_, b.height_, b.BitsPerPixel(), pal), src, keyed, key);
  } else {
    StretchCopy(dst, r,
                ViewOf(bitmap->bits_.Data(), bitmap->stride_, bitmap->width_, bitmap->height_,
                       bitmap->BitsPerPixel(), bitmap->palette_),
                src, keyed, key);
  }
  if (OnChange) OnChange(&b);
  b.Changed(&b);
}

void TCanvas::CopyRect(const TRect& dest, TBitmap& source, const TRect& src) {
  TBitmap& b = owner_;
  if (source.GetEmpty() || b.GetEmpty()) return;
  if (OnChanging) OnChanging(&b);
  const View dst = ViewOf(b.bits_.Data(), b.stride_, b.width_, b.height_, b.BitsPerPixel(), b.palette_);
  if (&source == &b) {
    const PageBlock copy = PageBlock::CopyOf(b.bits_.Data(), b.bits_.Size());
    const TPalette pal = b.palette_;
    StretchCopy(dst, dest, ViewOf(const_cast<uint8_t*>(copy.Data()), b.stride_, b.width_, b.height_, b.BitsPerPixel(), pal), src, false, 0);
  } else {
    StretchCopy(dst, dest,
                ViewOf(source.bits_.Data(), source.stride_, source.width_, source.height_,
                       source.BitsPerPixel(), source.palette_),
                src, false, 0);
  }
  if (OnChange) OnChange(&b);
  b.Changed(&b);
}

TColor TCanvas::Pixel(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= owner_.width_ || y >= owner_.height_) return clNone;
  return owner_.PixelColor(x, y);
}

void TCanvas::SetPixel(int32_t x, int32_t y, TColor c) {
  TBitmap& b = owner_;
  if (x < 0 || y < 0 || x >= b.width_ || y >= b.height_) return;
  if (OnChanging) OnChanging(&b);
  const int bits = b.BitsPerPixel();
  const TColor rgb = DrawColor(c);
  if (bits <= 8) {
    PutIndex(b.ScanLine(y), x, bits, NearestIndex(b.palette_, bits, false)(rgb));
  } else {
    PutRgb(b.ScanLine(y), x, bits, rgb);
  }
  if (OnChange) OnChange(&b);
  b.Changed(&b);
}

bool TCanvas::TryLock() {
  if (!mutex_.try_lock()) return false;
  ++lock_count_;
  return true;
}

// ---- TBitmap ---------------------------------------------------------------

TBitmap::TBitmap() : canvas_(std::make_unique<TCanvas>(*this)) {}

TBitmap::~TBitmap() = default;

int TBitmap::BitsPerPixel() const { return BitsOfPixelFormat(pixel_format_); }

uint8_t* TBitmap::ScanLine(int32_t y) {
  if (y < 0 || y >= height_) return nullptr;
  return bits_.Data() + size_t(height_ - 1 - y) * stride_;
}

const uint8_t* TBitmap::ScanLine(int32_t y) const {
  if (y < 0 || y >= height_) return nullptr;
  return bits_.Data() + size_t(height_ - 1 - y) * stride_;
}

TColor TBitmap::PixelColor(int32_t x, int32_t y) const {
  return GetColor(bits_.Data() + size_t(height_ - 1 - y) * stride_, x, BitsPerPixel(), palette_);
}

uint8_t TBitmap::PixelIndex(int32_t x, int32_t y) const {
  return GetIndex(bits_.Data() + size_t(height_ - 1 - y) * stride_, x, BitsPerPixel());
}

void TBitmap::Assign(TPersistent* source) {
  if (source == this) return;
  if (source == nullptr) {
    width_ = height_ = 0;
    pixel_format_ = TPixelFormat::pfDevice;
    palette_.clear();
    stride_ = 0;
    bits_ = PageBlock();
    transparent_color_ = clDefault;
    transparent_ = false;
    Changed(this);
    return;
  }
  if (auto* other = dynamic_cast<TBitmap*>(source)) {
    PageBlock bits = PageBlock::CopyOf(other->bits_.Data(), other->bits_.Size());  // may throw; nothing changed yet
    TPalette palette = other->palette_;
    width_ = other->width_;
    height_ = other->height_;
    pixel_format_ = other->pixel_format_;
    handle_type_ = other->handle_type_;
    stride_ = other->stride_;
    bits_ = std::move(bits);
    palette_ = std::move(palette);
    transparent_color_ = other->transparent_color_;
    transparent_ = other->transparent_;
    palette_modified_ = other->palette_modified_;
    Changed(this);
    return;
  }
  TGraphic::Assign(source);
}

void TBitmap::Assign(TBitmap&& source) {
  if (&source == this) return;
  width_ = std::exchange(source.width_, 0);
  height_ = std::exchange(source.height_, 0);
  pixel_format_ = std::exchange(source.pixel_format_, TPixelFormat::pfDevice);
  handle_type_ = std::exchange(source.handle_type_, TBitmapHandleType::bmDDB);
  stride_ = std::exchange(source.stride_, 0);
  bits_ = std::move(source.bits_);
  palette_ = std::move(source.palette_);
  source.palette_.clear();
  transparent_color_ = std::exchange(source.transparent_color_, clDefault);
  transparent_ = std::exchange(source.transparent_, false);
  palette_modified_ = source.palette_modified_;
  Changed(this);
  source.Changed(&source);
}

void TBitmap::Draw(TCanvas& canvas, const TRect& rect) { canvas.StretchDraw(rect, *this); }

void TBitmap::SetWidth(int32_t value) { SetSize(value, height_); }

void TBitmap::SetHeight(int32_t value) { SetSize(width_, value); }

void TBitmap::SetSize(int32_t width, int32_t height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == width_ && height == height_) return;
  CheckSize(width, height);
  const int bits = BitsPerPixel();
  if (bits <= 8 && palette_.empty()) palette_ = DefaultPalette(bits);
  const size_t stride = size_t(DibStride(uint64_t(width), bits));
  PageBlock data = ZeroedBuffer(uint64_t(stride) * uint64_t(height));

  // New area: the brush colour. Old pixels keep their place from the top-left corner.
  const TColor rgb = DrawColor(canvas_->BrushColor());
  const uint8_t index = bits <= 8 ? NearestIndex(palette_, bits, false)(rgb) : 0;
  const int32_t keep_w = std::min(width, width_), keep_h = std::min(height, height_);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = data.Data() + size_t(height - 1 - y) * stride;
    if (y < keep_h) {
      const uint8_t* old = ScanLine(y);
      const size_t whole = size_t(uint64_t(keep_w) * bits / 8);
      if (whole > 0) std::memcpy(row, old, whole);  // a width of 0 has no buffer at all
      for (int32_t x = int32_t(whole * 8 / bits); x < keep_w; ++x) PutIndex(row, x, bits, GetIndex(old, x, bits));
      FillRow(row, keep_w, width, bits, rgb, index);
    } else {
      FillRow(row, 0, width, bits, rgb, index);
    }
  }
  width_ = width;
  height_ = height;
  stride_ = stride;
  bits_ = std::move(data);
  Changed(this);
}

void TBitmap::SetPalette(const TPalette& palette) {
  const int bits = BitsPerPixel();
  TPalette p = palette;
  if (bits <= 8) {
    if (p.empty()) p = DefaultPalette(bits);
    if (p.size() > (size_t(1) << bits)) p.resize(size_t(1) << bits);
  } else if (p.size() > 256) {
    p.resize(256);
  }
  palette_ = std::move(p);
  palette_modified_ = true;
  Changed(this);
}

void TBitmap::LoadFromStream(TMemoryStream& stream) {
  const size_t start = stream.Position();
  const size_t avail = stream.Remaining();
  if (avail == 0) Invalid();
  // Everything is decoded into new storage first: a failure leaves the bitmap as it was.
  DecodedBmp decoded = DecodeBmp(stream.Memory() + start, avail);
  PixelBuffer& img = decoded.buffer;
  width_ = img.width;
  height_ = img.height;
  pixel_format_ = FormatOfBits(img.bits);
  stride_ = img.stride;
  bits_ = std::move(img.data);
  palette_ = std::move(img.palette);
  if (img.bits <= 8 && palette_.empty()) palette_ = DefaultPalette(img.bits);
  handle_type_ = TBitmapHandleType::bmDIB;
  palette_modified_ = true;
  stream.SetPosition(start + decoded.consumed);
  Changed(this);
}

void TBitmap::SaveToStream(TMemoryStream& stream) {
  if (GetEmpty()) return;  // an empty bitmap has no BMP image
  const int bits = BitsPerPixel();
  const uint32_t entries = bits <= 8 ? (1u << bits) : 0;
  const uint64_t image_size = uint64_t(stride_) * uint64_t(height_);
  const uint64_t off_bits = kBmpFileHeaderSize + kBmpInfoHeaderSize + 4ull * entries;
  if (off_bits + image_size > 0xFFFFFFFFull) throw EInvalidGraphic(kBitmapInvalid);

  BitmapFileHeader fh;
  fh.bfSize = uint32_t(off_bits + image_size);
  fh.bfOffBits = uint32_t(off_bits);
  BitmapInfoHeader ih;
  ih.biWidth = width_;
  ih.biHeight = height_;
  ih.biBitCount = uint16_t(bits);
  ih.biSizeImage = uint32_t(image_size);
  uint8_t header[kBmpFileHeaderSize + kBmpInfoHeaderSize];
  EncodeFileHeader(fh, header);
  EncodeInfoHeader(ih, header + kBmpFileHeaderSize);

  std::vector<uint8_t> table(4 * size_t(entries), 0);
  for (size_t i = 0; i < entries && i < palette_.size(); ++i) {
    table[4 * i] = palette_[i].blue;
    table[4 * i + 1] = palette_[i].green;
    table[4 * i + 2] = palette_[i].red;
    table[4 * i + 3] = palette_[i].reserved;
  }
  stream.Reserve(stream.Position() + size_t(off_bits + image_size));
  stream.Write(header, sizeof header);
  stream.Write(table.data(), table.size());
  stream.Write(bits_.Data(), bits_.Size());
}

void TBitmap::LoadFromClipboardFormat(const ClipboardData& clipboard) {
  if (!clipboard.HasFormat(kClipboardBitmap)) throw EInvalidGraphic(kUnsupportedClipboardFormat);
  TMemoryStream stream(clipboard.GetData(kClipboardBitmap));
  LoadFromStream(stream);
}

void TBitmap::SaveToClipboardFormat(ClipboardData& clipboard) {
  TMemoryStream stream;
  SaveToStream(stream);
  clipboard.SetData(kClipboardBitmap, std::move(stream.Bytes()));
}

void TBitmap::SetPixelFormat(TPixelFormat pf) {
  if (!IsStorableFormat(pf)) throw EInvalidGraphic("Unsupported pixel format");
  if (pf == pixel_format_) return;
  const int old_bits = BitsPerPixel(), bits = BitsOfPixelFormat(pf);
  if (bits == old_bits) {
    // pfDevice and pf24bit share their storage.
    pixel_format_ = pf;
    Changed(this);
    return;
  }
  // A palette set on a true-colour bitmap is the one it is reduced to.
  TPalette target;
  if (old_bits > 8 && !palette_.empty() && palette_.size() <= (size_t(1) << bits)) {
    target = palette_;
  } else {
    target = DefaultPalette(bits);
  }
  if (GetEmpty()) {
    pixel_format_ = pf;
    if (bits <= 8) {
      if (old_bits > 8 || palette_.empty() || palette_.size() > (size_t(1) << bits)) palette_ = target;
    } else {
      palette_.clear();
    }
    stride_ = size_t(DibStride(uint64_t(width_), bits));
    Changed(this);
    return;
  }
  PixelBuffer src;
  src.width = width_;
  src.height = height_;
  src.bits = old_bits;
  src.stride = stride_;
  src.data = std::move(bits_);
  src.palette = palette_;
  PixelBuffer dst;
  try {
    dst = ConvertBuffer(src, bits, target, true);
  } catch (...) {
    bits_ = std::move(src.data);
    throw;
  }
  pixel_format_ = pf;
  stride_ = dst.stride;
  bits_ = std::move(dst.data);
  palette_ = std::move(dst.palette);
  Changed(this);
}

bool TBitmap::Monochrome() const {
  return BitsPerPixel() == 1 && palette_.size() == 2 && QuadColor(palette_[0]) == clBlack &&
         QuadColor(palette_[1]) == clWhite;
}

void TBitmap::SetMonochrome(bool value) {
  if (value == Monochrome()) return;
  if (!value) {
    SetPixelFormat(TPixelFormat::pfDevice);
    return;
  }
  if (GetEmpty()) {
    pixel_format_ = TPixelFormat::pf1bit;
    palette_ = BlackWhitePalette();
    stride_ = size_t(DibStride(uint64_t(width_), 1));
    Changed(this);
    return;
  }
  PixelBuffer src;
  src.width = width_;
  src.height = height_;
  src.bits = BitsPerPixel();
  src.stride = stride_;
  src.data = std::move(bits_);
  src.palette = palette_;
  PixelBuffer dst;
  try {
    dst = ConvertBuffer(src, 1, BlackWhitePalette(), false);
  } catch (...) {
    bits_ = std::move(src.data);
    throw;
  }
  pixel_format_ = TPixelFormat::pf1bit;
  stride_ = dst.stride;
  bits_ = std::move(dst.data);
  palette_ = std::move(dst.palette);
  Changed(this);
}

TColor TBitmap::TransparentColor() const {
  if (transparent_color_ != clDefault) return transparent_color_;
  if (width_ == 0 || height_ == 0) return clDefault;  // no pixel to take it from
  return PixelColor(0, height_ - 1);
}

void TBitmap::AdoptPixels(int32_t width, int32_t height, int bits, TPalette palette,
                          const std::vector<uint8_t>& pixels) {
  AdoptPixels(width, height, bits, std::move(palette), PageBlock::CopyOf(pixels.data(), pixels.size()));
}

void TBitmap::AdoptPixels(int32_t width, int32_t height, int bits, TPalette palette, PageBlock pixels) {
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) Invalid();
  if (width < 0 || height < 0) Invalid();
  const uint64_t stride = DibStride(uint64_t(width), bits);
  const uint64_t needed = stride * uint64_t(height);
  if (pixels.Size() < needed) Invalid();
  pixels.Shrink(size_t(needed));
  if (bits <= 8) {
    if (palette.empty()) palette = DefaultPalette(bits);
    if (palette.size() > (size_t(1) << bits)) palette.resize(size_t(1) << bits);
  } else {
    palette.clear();
  }
  width_ = width;
  height_ = height;
  pixel_format_ = FormatOfBits(bits);
  stride_ = size_t(stride);
  bits_ = std::move(pixels);
  palette_ = std::move(palette);
  Changed(this);
}

void TBitmap::Allocate(int32_t width, int32_t height, TPixelFormat pf) {
  if (!IsStorableFormat(pf)) throw EInvalidGraphic("Unsupported pixel format");
  width = std::max(width, 0);
  height = std::max(height, 0);
  CheckSize(width, height);
  const int bits = BitsOfPixelFormat(pf);
  const size_t stride = size_t(DibStride(uint64_t(width), bits));
  PageBlock data = ZeroedBuffer(uint64_t(stride) * uint64_t(height));
  if (bits <= 8) {
    if (palette_.empty() || palette_.size() > (size_t(1) << bits)) palette_ = DefaultPalette(bits);
  } else {
    palette_.clear();
  }
  width_ = width;
  height_ = height;
  pixel_format_ = pf;
  stride_ = stride;
  bits_ = std::move(data);
  Changed(this);
}

}  // namespace fw
