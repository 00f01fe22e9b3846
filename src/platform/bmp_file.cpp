// The BMP file format, read and written.
#include "platform/bmp_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/bitmap.h"
#include "platform/dib.h"
#include "platform/dib_pixels.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace fw {

using dib::Invalid;
using dib::PixelMemory;
using dib::ZeroedBuffer;

namespace {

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

}  // namespace

// Every offset and size is checked against n in 64-bit arithmetic before it
// is used.
DibPixels ReadBmp(const uint8_t* p, size_t n, size_t* consumed) {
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
  CheckPictureSize(uint64_t(width), uint64_t(height), bits == 16 ? 24 : bits);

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

  DibPixels out;
  DibPixels& img = out;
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
      if (x < width && y < height) SetPackedIndex(img.data.Data() + size_t(y) * img.stride, int32_t(x), bits, index);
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
    *consumed = size_t(data_pos + i);
    return out;
  }

  const uint64_t in_stride = DibStride(uint64_t(width), bits);
  const uint64_t in_size = in_stride * uint64_t(height);
  if (in_size > data_size) Invalid();
  // Every byte is written below: the pixels of each row, then its padding.
  img.data = PixelMemory(out_size);
  *consumed = size_t(data_pos + in_size);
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

namespace {

// Everything of the BMP file before its rows: file header, info header and
// colour table. Raises as WriteBmp says for a file past 4 GiB.
std::vector<uint8_t> BmpHead(const BmpRows& image) {
  const int bits = image.bits;
  const uint32_t entries = bits <= 8 ? (1u << bits) : 0;
  const uint64_t image_size = uint64_t(image.stride) * uint64_t(image.height);
  const uint64_t off_bits = kBmpFileHeaderSize + kBmpInfoHeaderSize + 4ull * entries;
  if (off_bits + image_size > 0xFFFFFFFFull) throw EInvalidGraphic(kBitmapInvalid);

  BitmapFileHeader fh;
  fh.bfSize = uint32_t(off_bits + image_size);
  fh.bfOffBits = uint32_t(off_bits);
  BitmapInfoHeader ih;
  ih.biWidth = image.width;
  ih.biHeight = image.height;
  ih.biBitCount = uint16_t(bits);
  ih.biSizeImage = uint32_t(image_size);
  ih.biClrImportant = image.important_colors;
  std::vector<uint8_t> head(size_t(off_bits), 0);
  EncodeFileHeader(fh, head.data());
  EncodeInfoHeader(ih, head.data() + kBmpFileHeaderSize);

  uint8_t* table = head.data() + kBmpFileHeaderSize + kBmpInfoHeaderSize;
  for (size_t i = 0; i < entries && i < image.palette.size(); ++i) {
    table[4 * i] = image.palette[i].blue;
    table[4 * i + 1] = image.palette[i].green;
    table[4 * i + 2] = image.palette[i].red;
    table[4 * i + 3] = image.palette[i].reserved;
  }
  return head;
}

}  // namespace

void WriteBmp(TMemoryStream& stream, const BmpRows& image) {
  const std::vector<uint8_t> head = BmpHead(image);
  const size_t image_size = image.stride * size_t(image.height);
  stream.Reserve(stream.Position() + head.size() + image_size);
  stream.Write(head.data(), head.size());
  stream.Write(image.rows, image_size);
}

void WriteBmpFile(const std::string& path, const BmpRows& image) {
  const std::vector<uint8_t> head = BmpHead(image);
  const FilePiece pieces[] = {{head.data(), head.size()}, {image.rows, image.stride * size_t(image.height)}};
  WriteFileAtomic(path, pieces);
}

void WriteBmp(TMemoryStream& stream, const IndexedImage& image) {
  WriteBmp(stream, BmpRows{image.width, image.height, image.bits, image.stride, image.rows.Data(),
                           image.palette, image.important_colors});
}

}  // namespace fw
