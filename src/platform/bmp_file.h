// The BMP file format: reading any common BMP file into pixel rows, and
// writing rows as the plain layout (file header, 40-byte info header, full
// colour table, bottom-up rows). The only place BMP files are read or made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/graphics.h"
#include "platform/indexed_image.h"
#include "platform/page_memory.h"
#include "platform/stream.h"

namespace fw {

// Rows to be written as a BMP file: `bits` 1, 4, 8, 24 or 32 per pixel,
// bottom-up, `stride` bytes apart (DibStride), with the palette of an indexed
// picture.
struct BmpRows {
  int32_t width = 0;
  int32_t height = 0;
  int bits = 24;
  size_t stride = 0;
  const uint8_t* rows = nullptr;
  std::span<const TRGBQuad> palette;
  uint32_t important_colors = 0;
};

// Writes the BMP file at the stream's position: 14-byte file header, 40-byte
// info header (uncompressed, positive height, biSizeImage the rows' bytes,
// biClrImportant `important_colors`), for 8 bits or less a colour table of
// exactly 2^bits entries (blue, green, red, reserved as the palette holds
// them; entries past its end zero), then the rows. A picture whose file
// would pass 4 GiB raises EInvalidGraphic "Bitmap image is not valid" before
// anything is written.
void WriteBmp(TMemoryStream& stream, const BmpRows& image);
// The same for an indexed image.
void WriteBmp(TMemoryStream& stream, const IndexedImage& image);
// The same file written to `path` in one step (WriteFileAtomic) straight
// from the rows, without a copy of them in memory.
void WriteBmpFile(const std::string& path, const BmpRows& image);

// Pixels as a device-independent bitmap stores them: bottom-up rows of 1, 4,
// 8, 24 or 32 bits per pixel, each padded to 4 bytes (DibStride), with the
// palette of an indexed picture. What a BMP file gives, and what the
// bitmap's conversions work on.
struct DibPixels {
  int32_t width = 0;
  int32_t height = 0;
  int bits = 24;
  size_t stride = 0;
  PageBlock data;
  TPalette palette;

  // Row y counted from the top.
  uint8_t* Row(int32_t y) { return data.Data() + size_t(height - 1 - y) * stride; }
  const uint8_t* Row(int32_t y) const { return data.Data() + size_t(height - 1 - y) * stride; }
};

// Reads the BMP file image at p[0..n) and sets *consumed to the bytes of
// the input that belong to it: 1, 4, 8, 16, 24, 32 bits, the palette of an
// indexed file its biClrUsed entries (or all 2^bits);
// uncompressed or bit fields, RLE4/RLE8, bottom-up or top-down, OS/2 core
// headers. 16-bit files become 24 bits; 32-bit files stay 32 (bit fields
// unpacked to blue, green, red, alpha). Every offset and size is checked
// against n before it is used; bad data raises EInvalidGraphic "Bitmap
// image is not valid", a picture PictureFits refuses CheckPictureSize's
// refusal, which names its size.
DibPixels ReadBmp(const uint8_t* p, size_t n, size_t* consumed);

}  // namespace fw
