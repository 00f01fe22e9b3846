#include "gif/frame_indices.h"

#include <zlib.h>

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
    for (int32_t x = 0; x < width; ++x) {
      switch (bits) {
        case 1: out.push_back(uint8_t((row[x >> 3] >> (7 - (x & 7))) & 1)); break;
        case 4: out.push_back(uint8_t((x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4)); break;
        default: out.push_back(row[x]); break;
      }
    }
  }
  return out;
}

namespace {

// The indices of a packed row, a byte each.
void UnpackRow(const uint8_t* row, int32_t width, int bits, uint8_t* out) {
  if (bits == 4) {
    for (int32_t x = 0; x < width; ++x) out[x] = uint8_t((x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4);
  } else {
    for (int32_t x = 0; x < width; ++x) out[x] = uint8_t((row[x >> 3] >> (7 - (x & 7))) & 1);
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

uint32_t IndicesCrc32(const FramePixels& pixels) {
  return RowsCrc32(pixels.width, pixels.height, pixels.depth, [&](int32_t y) { return pixels.Row(y); });
}

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc) {
  // zlib's crc32 (linked already, through libpng) computes this very
  // checksum several bytes at a time; crc32_z takes a length of any size.
  return uint32_t(crc32_z(crc, data, size));
}

}  // namespace fw
