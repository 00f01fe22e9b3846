#include "gif/frame_indices.h"

#include <zlib.h>

#include "platform/pixels.h"

namespace fw {

std::vector<uint8_t> BitmapIndices(TBitmap& bitmap) {
  const int bits = bitmap.BitsPerPixel();
  const int32_t width = bitmap.Width();
  const int32_t height = bitmap.Height();
  if (width <= 0 || height <= 0 || (bits != 1 && bits != 4 && bits != 8)) return {};
  std::vector<uint8_t> out;
  out.reserve(size_t(width) * size_t(height));
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = bitmap.ScanLine(y);
    for (int32_t x = 0; x < width; ++x) out.push_back(PackedIndex(row, x, bits));
  }
  return out;
}

namespace {

// The indices of a packed row, a byte each (separate loops, so that each
// depth's loop is unrolled on its own).
void UnpackRow(const uint8_t* row, int32_t width, int bits, uint8_t* out) {
  if (bits == 4) {
    for (int32_t x = 0; x < width; ++x) out[x] = PackedIndex(row, x, 4);
  } else {
    for (int32_t x = 0; x < width; ++x) out[x] = PackedIndex(row, x, 1);
  }
}

template <typename RowOf>
uint32_t RowsCrc32(int32_t width, int32_t height, int bits, RowOf row_of) {
  if (width <= 0 || height <= 0 || (bits != 1 && bits != 4 && bits != 8)) return 0;  // the CRC-32 of no bytes
  uint32_t crc = 0;
  std::vector<uint8_t> unpacked(bits == 8 ? 0 : size_t(width));
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = row_of(y);
    if (bits != 8) {
      UnpackRow(row, width, bits, unpacked.data());
      row = unpacked.data();
    }
    crc = Crc32(row, size_t(width), crc);
  }
  return crc;
}

}  // namespace

uint32_t IndicesCrc32(const IndexedImage& image) {
  return RowsCrc32(image.width, image.height, image.bits, [&](int32_t y) { return image.Row(y); });
}

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc) {
  // zlib's crc32 (linked already, through libpng) computes this very
  // checksum several bytes at a time; crc32_z takes a length of any size.
  return uint32_t(crc32_z(crc, data, size));
}

}  // namespace fw
