#include "color/reduce.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <span>

#include "color/levels.h"
#include "color/methods.h"
#include "platform/errors.h"
#include "platform/ui_hooks.h"

namespace fw {

namespace {

constexpr uint32_t kColorTable8Bytes = 256 * 4;
constexpr uint32_t kOffBits8 = kBmpFileHeaderSize + kBmpInfoHeaderSize + kColorTable8Bytes;

// The 16 classic colours of a 4-bit picture, in their usual table order
// (silver before grey), the same as the bitmap's own default palette.
constexpr std::array<TRGBQuad, 16> kClassic16 = {{
    {0, 0, 0, 0},       {0, 0, 128, 0},     {0, 128, 0, 0},     {0, 128, 128, 0},
    {128, 0, 0, 0},     {128, 0, 128, 0},   {128, 128, 0, 0},   {192, 192, 192, 0},
    {128, 128, 128, 0}, {0, 0, 255, 0},     {0, 255, 0, 0},     {0, 255, 255, 0},
    {255, 0, 0, 0},     {255, 0, 255, 0},   {255, 255, 0, 0},   {255, 255, 255, 0},
}};
// Levels of the 3-3-2 palette: i x 255 / 7 and i x 255 / 3, rounded down.
constexpr std::array<uint8_t, 8> kGrid8 = {0, 36, 72, 109, 145, 182, 218, 255};
constexpr std::array<uint8_t, 4> kGrid4 = {0, 85, 170, 255};
constexpr auto kNearestGrid8 = levels::MakeNearestLevel(kGrid8);
constexpr auto kNearestGrid4 = levels::MakeNearestLevel(kGrid4);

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

// Index of the nearest colour of a small fixed table; the lower index wins a tie.
template <size_t N>
uint8_t NearestOf(const std::array<TRGBQuad, N>& colors, TRGBQuad c) {
  uint32_t best_distance = std::numeric_limits<uint32_t>::max();
  uint8_t best = 0;
  for (size_t i = 0; i < N; ++i) {
    const int db = c.blue - colors[i].blue, dg = c.green - colors[i].green,
              dr = c.red - colors[i].red;
    const uint32_t d = uint32_t(db * db + dg * dg + dr * dr);
    if (d < best_distance) {
      best_distance = d;
      best = uint8_t(i);
    }
  }
  return best;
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
  uint8_t Index(uint32_t y, uint32_t x) const {
    const uint8_t* row = pixels_ + size_t(y) * stride_;
    switch (bits_) {
      case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
      case 4: return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
      default: return row[x];
    }
  }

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

void WriteColorTable(uint8_t* out, std::span<const TRGBQuad> colors) {
  for (const TRGBQuad& c : colors) {
    out[0] = c.blue;
    out[1] = c.green;
    out[2] = c.red;
    out[3] = c.reserved;
    out += 4;
  }
}

// Rows at 1 or 4 bits, each pixel the nearest of a fixed set of colours.
template <size_t N>
void CaptureNearest(const PixelSource& source, const std::array<TRGBQuad, N>& colors,
                    uint32_t width, uint32_t height, int bits, uint8_t* rows, size_t stride) {
  // Indexed bitmaps: decide once per palette entry.
  std::array<uint8_t, 256> by_index{};
  if (source.Indexed()) {
    for (size_t i = 0; i < by_index.size(); ++i) by_index[i] = NearestOf(colors, source.Colors()[i]);
  }
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = rows + size_t(y) * stride;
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
      if (bits == 1) {
        row[x >> 3] |= uint8_t(index << (7 - (x & 7)));
      } else {
        row[x >> 1] |= uint8_t((x & 1) ? index : index << 4);
      }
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

std::vector<uint8_t> CaptureDib(TBitmap& bitmap, const TPalette& palette,
                                TPixelFormat pixel_format) {
  if (!bitmap.HandleAllocated()) throw EInvalidGraphic(kBitmapInvalid);
  BitmapInfoHeader info;
  const uint32_t header_size = PrepareInfoHeader(bitmap, info, pixel_format);
  const uint32_t off_bits = kBmpFileHeaderSize + header_size;
  std::vector<uint8_t> block(size_t(off_bits) + info.biSizeImage);

  BitmapFileHeader file;
  file.bfSize = uint32_t(block.size());
  file.bfOffBits = off_bits;
  EncodeFileHeader(file, block.data());
  EncodeInfoHeader(info, block.data() + kBmpFileHeaderSize);

  const uint32_t width = uint32_t(info.biWidth);
  const uint32_t height = uint32_t(info.biHeight);
  const int bits = info.biBitCount;
  const size_t stride = size_t(DibStride(width, bits));
  uint8_t* table = block.data() + kBmpFileHeaderSize + kBmpInfoHeaderSize;
  uint8_t* rows = block.data() + off_bits;
  const PixelSource source(bitmap, palette);

  switch (bits) {
    case 1:
      WriteColorTable(table, kBlackWhite);
      CaptureNearest(source, kBlackWhite, width, height, 1, rows, stride);
      break;
    case 4:
      WriteColorTable(table, kClassic16);
      CaptureNearest(source, kClassic16, width, height, 4, rows, stride);
      break;
    case 8:
      if (source.Indexed()) {
        // The bitmap's own palette and indices (zero entries past its end).
        WriteColorTable(table, source.Colors());
        for (uint32_t y = 0; y < height; ++y) {
          uint8_t* row = rows + size_t(y) * stride;
          for (uint32_t x = 0; x < width; ++x) row[x] = source.Index(y, x);
        }
      } else {
        // 3 bits of red, 3 of green, 2 of blue (the bitmap's default 8-bit
        // palette); on a full grid the nearest level of each channel gives
        // the nearest colour.
        std::array<TRGBQuad, 256> grid{};
        for (int i = 0; i < 256; ++i) {
          grid[i] = TRGBQuad{kGrid4[i & 3], kGrid8[(i >> 2) & 7], kGrid8[i >> 5], 0};
        }
        WriteColorTable(table, grid);
        for (uint32_t y = 0; y < height; ++y) {
          uint8_t* row = rows + size_t(y) * stride;
          for (uint32_t x = 0; x < width; ++x) {
            const TRGBQuad c = source.Color(y, x);
            row[x] = uint8_t((kNearestGrid8[c.red] << 5) | (kNearestGrid8[c.green] << 2) |
                             kNearestGrid4[c.blue]);
          }
        }
      }
      break;
    case 24:
      if (source.Bits() == 24) {
        const size_t bytes = std::min(stride, bitmap.Stride());
        for (uint32_t y = 0; y < height; ++y) {
          std::memcpy(rows + size_t(y) * stride, bitmap.Bits() + size_t(y) * bitmap.Stride(), bytes);
        }
      } else {
        for (uint32_t y = 0; y < height; ++y) {
          uint8_t* p = rows + size_t(y) * stride;
          for (uint32_t x = 0; x < width; ++x, p += 3) {
            const TRGBQuad c = source.Color(y, x);
            p[0] = c.blue;
            p[1] = c.green;
            p[2] = c.red;
          }
        }
      }
      break;
    default: {  // 32 bits: the bitmap's own pixels
      const size_t bytes = std::min(stride, bitmap.Stride());
      for (uint32_t y = 0; y < height; ++y) {
        std::memcpy(rows + size_t(y) * stride, bitmap.Bits() + size_t(y) * bitmap.Stride(), bytes);
      }
      break;
    }
  }
  return block;
}

std::unique_ptr<TMemoryStream> ReduceBitmap(TBitmap& bitmap, TPixelFormat pixel_format,
                                            ReductionMethod method) {
  return ReduceBitmap(bitmap, pixel_format, method, clNone, nullptr);
}

std::unique_ptr<TMemoryStream> ReduceBitmap(TBitmap& bitmap, TPixelFormat pixel_format,
                                            ReductionMethod method, TColor key, int32_t* key_index) {
  if (key_index != nullptr) *key_index = -1;
  if (!bitmap.HandleAllocated()) throw EInvalidGraphic(kBitmapInvalid);

  if (bitmap.PixelFormat() == pixel_format && method != ReductionMethod::ReduceGrey) {
    auto stream = std::make_unique<TMemoryStream>();
    bitmap.SaveToStream(*stream);
    stream->SetPosition(0);
    return stream;
  }

  switch (pixel_format) {
    case TPixelFormat::pf1bit:
    case TPixelFormat::pf4bit:
    case TPixelFormat::pf24bit:
      return std::make_unique<TMemoryStream>(CaptureDib(bitmap, bitmap.GetPalette(), pixel_format));
    case TPixelFormat::pf8bit:
      break;
    default:
      Refuse();
  }

  // The 24-bit rows: the bitmap's own when it stores them as a 24-bit DIB
  // does, otherwise a capture at 24 bits.
  std::vector<uint8_t> captured;
  BitmapInfoHeader source_info;
  std::span<const uint8_t> source_rows;
  if (bitmap.BitsPerPixel() == 24 &&
      bitmap.Stride() == DibStride(uint64_t(bitmap.Width()), 24)) {
    PrepareInfoHeader(bitmap, source_info, TPixelFormat::pf24bit);
    source_rows = std::span<const uint8_t>(bitmap.Bits(), source_info.biSizeImage);
  } else {
    captured = CaptureDib(bitmap, bitmap.GetPalette(), TPixelFormat::pf24bit);
    source_info = DecodeInfoHeader(captured.data() + kBmpFileHeaderSize);
    if (source_info.biBitCount != 24) Refuse();
    const uint32_t off = GetLE32(captured.data() + 10);
    source_rows = std::span<const uint8_t>(captured.data() + off, captured.size() - off);
  }

  BitmapInfoHeader info;
  PrepareInfoHeader(bitmap, info, TPixelFormat::pf8bit);
  // Not cleared first: the methods write every pixel, and the filler at the
  // row ends is cleared here.
  auto block = std::make_shared<PageBlock>(size_t(kOffBits8) + info.biSizeImage);
  uint8_t* const out = block->Data();
  const size_t stride8 = size_t(DibStride(uint64_t(info.biWidth), 8));
  for (int32_t y = 0; y < info.biHeight; ++y) {
    std::memset(out + kOffBits8 + size_t(y) * stride8 + size_t(info.biWidth), 0, stride8 - size_t(info.biWidth));
  }
  // The methods may also write over their source (each 8-bit row fits in
  // front of the 24-bit row it comes from); here they write straight into
  // the result, which leaves the bitmap untouched and needs no copy of its
  // pixels. The result is the same either way.
  const std::span<uint8_t> rows(out + kOffBits8, info.biSizeImage);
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
      info.biClrImportant = uint32_t(ReduceMedianCut(source_info, source_rows, rows, table, 256));
      break;
    case ReductionMethod::ReduceFixed784:
      ReduceFixed784(source_info, source_rows, rows, table);
      info.biClrImportant = 224;
      break;
    case ReductionMethod::ReduceFixed666:
      ReduceFixed666(source_info, source_rows, rows, table);
      info.biClrImportant = 216;
      break;
    case ReductionMethod::ReduceChannelCycle:
      ReduceChannelCycle(source_info, source_rows, rows, table);
      break;
    case ReductionMethod::ReduceGrey:
      ReduceGrey(source_info, source_rows, rows, table);
      break;
  }

  BitmapFileHeader file;
  file.bfSize = uint32_t(block->Size());
  file.bfOffBits = kOffBits8;
  EncodeFileHeader(file, out);
  EncodeInfoHeader(info, out + kBmpFileHeaderSize);
  WriteColorTable(out + kBmpFileHeaderSize + kBmpInfoHeaderSize, table);
  return std::make_unique<TMemoryStream>(std::shared_ptr<const PageBlock>(std::move(block)));
}

}  // namespace fw
