// The headers of a BMP file image in memory (all integers little-endian).
#pragma once

#include <cstdint>
#include <cstring>

namespace fw {

// Converts the two headers that open a BMP file between structs and bytes, field by field at fixed
// offsets. The encoders and decoders go through the little-endian helpers, so neither the host's
// byte order nor struct padding affects the bytes. Array parameters are plain pointers here, so
// the caller must supply at least 14 or 40 bytes.
inline constexpr uint32_t kBmpFileHeaderSize = 14;
inline constexpr uint32_t kBmpInfoHeaderSize = 40;

// Not a byte image of the file: alignment normally pads after bfType, making sizeof 16 rather than
// 14.
struct BitmapFileHeader {
  uint16_t bfType = 0x4D42;  // "BM"
  uint32_t bfSize = 0;
  uint16_t bfReserved1 = 0;
  uint16_t bfReserved2 = 0;
  uint32_t bfOffBits = 0;
};

struct BitmapInfoHeader {
  uint32_t biSize = kBmpInfoHeaderSize;
  int32_t biWidth = 0;
  int32_t biHeight = 0;
  uint16_t biPlanes = 1;
  uint16_t biBitCount = 0;
  uint32_t biCompression = 0;  // 0 none, 1 RLE8, 2 RLE4, 3 bit fields
  uint32_t biSizeImage = 0;
  int32_t biXPelsPerMeter = 0;
  int32_t biYPelsPerMeter = 0;
  uint32_t biClrUsed = 0;
  uint32_t biClrImportant = 0;
};

inline uint16_t GetLE16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t GetLE32(const uint8_t* p) {
  // Each byte is widened before shifting; as a promoted int, a top byte of 0x80 or more would
  // shift into the sign bit.
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void PutLE16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void PutLE32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// Byte images of the two headers (14 and 40 bytes) and back.
inline void EncodeFileHeader(const BitmapFileHeader& h, uint8_t out[14]) {
  PutLE16(out, h.bfType);
  PutLE32(out + 2, h.bfSize);
  PutLE16(out + 6, h.bfReserved1);
  PutLE16(out + 8, h.bfReserved2);
  PutLE32(out + 10, h.bfOffBits);
}
inline BitmapFileHeader DecodeFileHeader(const uint8_t in[14]) {
  BitmapFileHeader h;
  // The defaults are overwritten, bfType included, so the caller can see a wrong signature.
  h.bfType = GetLE16(in);
  h.bfSize = GetLE32(in + 2);
  h.bfReserved1 = GetLE16(in + 6);
  h.bfReserved2 = GetLE16(in + 8);
  h.bfOffBits = GetLE32(in + 10);
  return h;
}
inline void EncodeInfoHeader(const BitmapInfoHeader& h, uint8_t out[40]) {
  PutLE32(out, h.biSize);
  PutLE32(out + 4, uint32_t(h.biWidth));
  // The cast keeps the two's-complement bits: -2 is stored as FE FF FF FF, and DecodeInfoHeader
  // turns it back into -2.
  PutLE32(out + 8, uint32_t(h.biHeight));
  PutLE16(out + 12, h.biPlanes);
  PutLE16(out + 14, h.biBitCount);
  PutLE32(out + 16, h.biCompression);
  PutLE32(out + 20, h.biSizeImage);
  PutLE32(out + 24, uint32_t(h.biXPelsPerMeter));
  PutLE32(out + 28, uint32_t(h.biYPelsPerMeter));
  PutLE32(out + 32, h.biClrUsed);
  PutLE32(out + 36, h.biClrImportant);
}
inline BitmapInfoHeader DecodeInfoHeader(const uint8_t in[40]) {
  BitmapInfoHeader h;
  h.biSize = GetLE32(in);
  h.biWidth = int32_t(GetLE32(in + 4));
  h.biHeight = int32_t(GetLE32(in + 8));
  h.biPlanes = GetLE16(in + 12);
  h.biBitCount = GetLE16(in + 14);
  h.biCompression = GetLE32(in + 16);
  h.biSizeImage = GetLE32(in + 20);
  h.biXPelsPerMeter = int32_t(GetLE32(in + 24));
  h.biYPelsPerMeter = int32_t(GetLE32(in + 28));
  h.biClrUsed = GetLE32(in + 32);
  h.biClrImportant = GetLE32(in + 36);
  return h;
}

}  // namespace fw
