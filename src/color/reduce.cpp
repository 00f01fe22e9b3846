#include "color/reduce.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <span>

#include "color/methods.h"
#include "color/quality.h"
#include "platform/errors.h"
#include "platform/pixels.h"
#include "platform/ui_hooks.h"

namespace fw {

namespace {

// The largest BMP file header part (headers and a 256-entry colour table):
// the rows of a reduced picture and it must stay within 4 GiB.
constexpr uint32_t kOffBits8 = kBmpFileHeaderSize + kBmpInfoHeaderSize + 256 * 4;

// The 16 classic colours of a 4-bit picture, in their usual table order
// (silver before grey), the same as the bitmap's own default palette.
constexpr std::array<TRGBQuad, 16> kClassic16 = {{
    {0, 0, 0, 0},       {0, 0, 128, 0},     {0, 128, 0, 0},     {0, 128, 128, 0},
    {128, 0, 0, 0},     {128, 0, 128, 0},   {128, 128, 0, 0},   {192, 192, 192, 0},
    {128, 128, 128, 0}, {0, 0, 255, 0},     {0, 255, 0, 0},     {0, 255, 255, 0},
    {255, 0, 0, 0},     {255, 0, 255, 0},   {255, 255, 0, 0},   {255, 255, 255, 0},
}};
constexpr std::array<TRGBQuad, 2> kBlackWhite = {{{0, 0, 0, 0}, {255, 255, 255, 0}}};

// A refused conversion: the user is told, then the operation ends silently.
[[noreturn]] void Refuse() {
  RestoreDefaultCursor();
  ShowMessage(kFunctionNotImplemented);
  throw EAbort();
}

int BitsOfTarget(TBitmap& bitmap, TPixelFormat pixel_format) {
  switch (pixel_format) {
    case TPixelFormat::pf1bit: return 1;
    case TPixelFormat::pf4bit: return 4;
    case TPixelFormat::pf8bit: return 8;
    case TPixelFormat::pf24bit: return 24;
    default: return bitmap.BitsPerPixel();
  }
}

// Reads the pixels of a bitmap row by row in memory order (bottom row first),
// whatever its storage: indexed pixels through the palette, an index past
// the palette's end as black.
class PixelSource {
 public:
  PixelSource(TBitmap& bitmap, const TPalette& palette)
      : bits_(bitmap.BitsPerPixel()), stride_(bitmap.Stride()), pixels_(bitmap.Bits()) {
    if (bits_ <= 8) {
      for (size_t i = 0; i < colors_.size() && i < palette.size(); ++i) {
        colors_[i] = palette[i];
        colors_[i].reserved = 0;
      }
    }
  }

  int Bits() const { return bits_; }
  bool Indexed() const { return bits_ <= 8; }
  const std::array<TRGBQuad, 256>& Colors() const { return colors_; }

  // Palette index of pixel x of memory row y (indexed bitmaps only).
  uint8_t Index(uint32_t y, uint32_t x) const { return PackedIndex(pixels_ + size_t(y) * stride_, x, bits_); }

  TRGBQuad Color(uint32_t y, uint32_t x) const {
    if (Indexed()) return colors_[Index(y, x)];
    const uint8_t* p = pixels_ + size_t(y) * stride_ + size_t(x) * (bits_ / 8);
    return TRGBQuad{p[0], p[1], p[2], 0};
  }

 private:
  int bits_;
  size_t stride_;
  const uint8_t* pixels_;
  std::array<TRGBQuad, 256> colors_{};
};

// The nearest of a small fixed table.
template <size_t N>
uint8_t NearestOf(const std::array<TRGBQuad, N>& colors, TRGBQuad c) {
  return NearestPaletteIndex(colors, c.red, c.green, c.blue);
}

// Rows at 1 or 4 bits, each pixel the nearest of a fixed set of colours.
template <size_t N>
void CaptureNearest(const PixelSource& source, const std::array<TRGBQuad, N>& colors, IndexedImage& image) {
  const uint32_t width = uint32_t(image.width), height = uint32_t(image.height);
  const int bits = image.bits;
  // Indexed bitmaps: decide once per palette entry.
  std::array<uint8_t, 256> by_index{};
  if (source.Indexed()) {
    for (size_t i = 0; i < by_index.size(); ++i) by_index[i] = NearestOf(colors, source.Colors()[i]);
  }
  // The rows start cleared, so the padding stays 0.
  std::memset(image.rows.Data(), 0, image.Bytes());
  image.palette.assign(colors.begin(), colors.end());
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = image.StoredRow(int32_t(y));
    TRGBQuad last{0, 0, 0, 0};
    uint8_t last_index = NearestOf(colors, last);
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t index;
      if (source.Indexed()) {
        index = by_index[source.Index(y, x)];
      } else {
        const TRGBQuad c = source.Color(y, x);
        if (!(c == last)) {
          last = c;
          last_index = NearestOf(colors, c);
        }
        index = last_index;
      }
      SetPackedIndex(row, x, bits, index);
    }
  }
}

// Whether the reduced picture keeps the key colour as a transparent index
// would: the first table entry of that colour is the one a writer marks
// transparent, so exactly the pixels of the key colour must have that index.
// Returns that index; -1 when the picture needs an entry of its own for the
// key; -2 when it has neither a pixel nor an entry of that colour.
int32_t ExactKeyIndex(const ReductionRows& geometry, std::span<const uint8_t> src,
                      std::span<const uint8_t> dst, const std::array<TRGBQuad, 256>& table,
                      TRGBQuad key) {
  int32_t first = -1;
  for (int32_t i = 0; i < 256 && first < 0; ++i) {
    const TRGBQuad& e = table[size_t(i)];
    if (e.red == key.red && e.green == key.green && e.blue == key.blue) first = i;
  }
  bool any_key_pixel = false;
  for (uint32_t y = 0; y < geometry.height; ++y) {
    const uint8_t* s = src.data() + size_t(y) * geometry.src_stride;
    const uint8_t* d = dst.data() + size_t(y) * geometry.dst_stride;
    for (uint32_t x = 0; x < geometry.width; ++x, s += 3) {
      const bool is_key = s[0] == key.blue && s[1] == key.green && s[2] == key.red;
      any_key_pixel |= is_key;
      if (is_key != (int32_t(d[x]) == first)) return -1;
    }
  }
  return first >= 0 || any_key_pixel ? first : -2;
}

// Histogram reduction with one palette entry kept for the key colour: the
// other 255 entries come from the picture as usual, entry 255 is the key, and
// exactly the pixels of the key colour take it.
void ReduceHistogramReservingKey(const BitmapInfoHeader& info, const ReductionRows& geometry,
                                 std::span<const uint8_t> src, std::span<uint8_t> dst,
                                 std::array<TRGBQuad, 256>& table, TRGBQuad key) {
  constexpr uint8_t kKeyEntry = 255;
  ReduceHistogram(info, src, dst, table, kKeyEntry);
  table[kKeyEntry] = TRGBQuad{key.blue, key.green, key.red, 0};
  for (uint32_t y = 0; y < geometry.height; ++y) {
    const uint8_t* s = src.data() + size_t(y) * geometry.src_stride;
    uint8_t* d = dst.data() + size_t(y) * geometry.dst_stride;
    for (uint32_t x = 0; x < geometry.width; ++x, s += 3) {
      if (s[0] == key.blue && s[1] == key.green && s[2] == key.red) d[x] = kKeyEntry;
    }
  }
}

}  // namespace

uint32_t PrepareInfoHeader(TBitmap& bitmap, BitmapInfoHeader& header, TPixelFormat pixel_format) {
  const int bits = BitsOfTarget(bitmap, pixel_format);
  header = BitmapInfoHeader{};
  header.biSize = kBmpInfoHeaderSize;
  header.biWidth = bitmap.Width();
  header.biHeight = bitmap.Height();
  header.biPlanes = 1;
  header.biBitCount = uint16_t(bits);
  header.biCompression = 0;
  const uint64_t image_size = DibStride(uint64_t(header.biWidth), bits) * uint64_t(header.biHeight);
  // A BMP file cannot describe a picture larger than 4 GiB.
  if (image_size > std::numeric_limits<uint32_t>::max() - kOffBits8) {
    throw EInvalidGraphic(kBitmapInvalid);
  }
  header.biSizeImage = uint32_t(image_size);
  return kBmpInfoHeaderSize + (bits <= 8 ? 4u << bits : 0u);
}

std::vector<uint8_t> CaptureRgb24(TBitmap& bitmap) {
  if (!bitmap.HandleAllocated()) throw EInvalidGraphic(kBitmapInvalid);
  BitmapInfoHeader info;
  PrepareInfoHeader(bitmap, info, TPixelFormat::pf24bit);
  const uint32_t width = uint32_t(info.biWidth);
  const uint32_t height = uint32_t(info.biHeight);
  const size_t stride = size_t(DibStride(width, 24));
  std::vector<uint8_t> rows(info.biSizeImage);
  const PixelSource source(bitmap, bitmap.GetPalette());
  if (source.Bits() == 24) {
    const size_t bytes = std::min(stride, bitmap.Stride());
    for (uint32_t y = 0; y < height; ++y) {
      std::memcpy(rows.data() + size_t(y) * stride, bitmap.Bits() + size_t(y) * bitmap.Stride(), bytes);
    }
  } else {
    for (uint32_t y = 0; y < height; ++y) {
      uint8_t* p = rows.data() + size_t(y) * stride;
      for (uint32_t x = 0; x < width; ++x, p += 3) {
        const TRGBQuad c = source.Color(y, x);
        p[0] = c.blue;
        p[1] = c.green;
        p[2] = c.red;
      }
    }
  }
  return rows;
}

IndexedImage ReduceBitmap(TBitmap& bitmap, TPixelFormat pixel_format, ReductionMethod method) {
  return ReduceBitmap(bitmap, pixel_format, method, clNone, nullptr);
}

IndexedImage ReduceBitmap(TBitmap& bitmap, TPixelFormat pixel_format, ReductionMethod method, TColor key,
                          int32_t* key_index) {
  if (key_index != nullptr) *key_index = -1;
  if (!bitmap.HandleAllocated()) throw EInvalidGraphic(kBitmapInvalid);

  const bool indexed_target = pixel_format == TPixelFormat::pf1bit || pixel_format == TPixelFormat::pf4bit ||
                              pixel_format == TPixelFormat::pf8bit;
  if (!indexed_target) Refuse();
  if (bitmap.PixelFormat() == pixel_format && method != ReductionMethod::ReduceGrey) return IndexedCopy(bitmap);

  BitmapInfoHeader info;
  PrepareInfoHeader(bitmap, info, pixel_format);  // refuses a picture a BMP file could not hold
  IndexedImage image;
  image.Reset(info.biWidth, info.biHeight, info.biBitCount);
  if (pixel_format != TPixelFormat::pf8bit) {
    const PixelSource source(bitmap, bitmap.GetPalette());
    if (pixel_format == TPixelFormat::pf1bit) {
      CaptureNearest(source, kBlackWhite, image);
    } else {
      CaptureNearest(source, kClassic16, image);
    }
    return image;
  }

  // The 24-bit rows: the bitmap's own when it stores them as a 24-bit DIB
  // does, otherwise a capture at 24 bits.
  std::vector<uint8_t> captured;
  BitmapInfoHeader source_info;
  PrepareInfoHeader(bitmap, source_info, TPixelFormat::pf24bit);
  std::span<const uint8_t> source_rows;
  if (bitmap.BitsPerPixel() == 24 && bitmap.Stride() == DibStride(uint64_t(bitmap.Width()), 24)) {
    source_rows = std::span<const uint8_t>(bitmap.Bits(), source_info.biSizeImage);
  } else {
    captured = CaptureRgb24(bitmap);
    source_rows = captured;
  }

  // Not cleared first: the methods write every pixel, and the filler at the
  // row ends is cleared here.
  for (int32_t y = 0; y < image.height; ++y) {
    std::memset(image.StoredRow(y) + size_t(image.width), 0, image.stride - size_t(image.width));
  }
  // The methods may also write over their source (each 8-bit row fits in
  // front of the 24-bit row it comes from); here they write straight into
  // the result, which leaves the bitmap untouched and needs no copy of its
  // pixels. The result is the same either way.
  const std::span<uint8_t> rows(image.rows.Data(), image.Bytes());
  std::array<TRGBQuad, 256> table{};
  switch (method) {
    case ReductionMethod::ReduceHistogram:
      ReduceHistogram(source_info, source_rows, rows, table, 256);
      if (key != clNone) {
        // Too many colours may leave the key colour out of the palette, or
        // share its entry with other colours: it then gets an entry of its own.
        const TColor rgb = ColorToRGB(key);
        const TRGBQuad quad{GetBValue(rgb), GetGValue(rgb), GetRValue(rgb), 0};
        const ReductionRows geometry = CheckReductionRows(source_info, source_rows.size(), rows.size());
        int32_t index = ExactKeyIndex(geometry, source_rows, rows, table, quad);
        if (index == -1) {
          ReduceHistogramReservingKey(source_info, geometry, source_rows, rows, table, quad);
          index = 255;
        }
        if (key_index != nullptr) *key_index = std::max(index, -1);
      }
      break;
    case ReductionMethod::ReduceMedianCut:
      image.important_colors = uint32_t(ReduceMedianCut(source_info, source_rows, rows, table, 256));
      break;
    case ReductionMethod::ReduceFixed784:
      ReduceFixed784(source_info, source_rows, rows, table);
      image.important_colors = 224;
      break;
    case ReductionMethod::ReduceFixed666:
      ReduceFixed666(source_info, source_rows, rows, table);
      image.important_colors = 216;
      break;
    case ReductionMethod::ReduceChannelCycle:
      ReduceChannelCycle(source_info, source_rows, rows, table);
      break;
    case ReductionMethod::ReduceGrey:
      ReduceGrey(source_info, source_rows, rows, table);
      break;
    case ReductionMethod::ReduceQuality: {
      QualityPicture picture;
      picture.rows = source_rows.data();
      picture.stride = size_t(DibStride(uint64_t(source_info.biWidth), 24));
      picture.width = source_info.biWidth;
      picture.height = source_info.biHeight;
      if (key != clNone) {
        const TColor rgb = ColorToRGB(key);
        picture.has_key = true;
        picture.key = TRGBQuad{GetBValue(rgb), GetGValue(rgb), GetRValue(rgb), 0};
      }
      QualityResult reduced = ReduceQuality(picture, false);
      if (key_index != nullptr) *key_index = reduced.key_index;
      return std::move(reduced.image);
    }
  }
  image.palette.assign(table.begin(), table.end());
  return image;
}

}  // namespace fw
