#include "gif/frame_indices.h"

#include <array>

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

std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

}  // namespace

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc) {
  static const std::array<uint32_t, 256> kTable = MakeCrcTable();
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = kTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

}  // namespace fw
