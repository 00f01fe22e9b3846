// PNG pictures through libpng: any PNG decoded to 8-bit blue, green, red,
// alpha rows; a bitmap encoded as an 8-bit RGB or RGBA file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/bitmap.h"

namespace fw {

inline constexpr const char* kPngInvalid = "PNG image is not valid";
// A file whose header declares more than kMaxBitmapPixels pixels; %u x %u
// are its width and height.
inline constexpr const char* kPngTooLarge = "PNG image is too large (%u x %u)";

// Longest side libpng accepts unless told otherwise (its own default).
inline constexpr uint32_t kPngMaxSide = 1000000;

// A decoded picture: top-down rows of 4 bytes a pixel, in the order blue,
// green, red, alpha (0 transparent .. 255 opaque), not premultiplied.
struct RgbaPicture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> bgra;

  const uint8_t* Pixel(int32_t x, int32_t y) const {
    return bgra.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
  }
};

// Decodes the PNG file image held in data[0, size). Every kind of PNG is
// read: grey, grey with alpha, palette, RGB and RGBA; 1, 2, 4, 8 and 16 bits
// a sample (16 bits scaled to 8 with rounding); interlaced or not. A tRNS
// chunk gives the alpha of palette entries or of the one transparent grey
// or RGB value; images without alpha are opaque. Gamma and colour-space
// chunks are not applied: the samples are taken as they are stored.
// The size in the header is checked before any pixel memory is taken: more
// than kMaxBitmapPixels pixels raise EInvalidGraphic kPngTooLarge, a side
// longer than `max_side` or any error of the data (a bad signature or CRC
// of a critical chunk, a cut file, broken compressed data) EInvalidGraphic
// kPngInvalid. `out` changes only on success. The chunks after the image
// data (IEND among them) are not read, so a file that ends right after
// complete image data still decodes.
void DecodePng(const uint8_t* data, size_t size, RgbaPicture& out, uint32_t max_side = kPngMaxSide);

// True when data starts with the 8-byte PNG signature.
bool IsPngData(const uint8_t* data, size_t size);

// ReadWholeFile (EFOpenError "Cannot open file %s: %s") and DecodePng.
void ReadPngFile(const std::string& path, RgbaPicture& out);

// The PNG file image of a bitmap of any pixel format: 8 bits a sample, not
// interlaced, RGB; or RGBA when the bitmap is marked transparent, its
// transparent colour's pixels then having alpha 0 and all others 255.
// An empty bitmap raises EInvalidGraphic kPngInvalid.
std::vector<uint8_t> EncodePng(TBitmap& bitmap);

// EncodePng written in one step (WriteFileAtomic): a failed save leaves any
// file at the path as it was ("Cannot create file %s").
void WritePngFile(const std::string& path, TBitmap& bitmap);

}  // namespace fw
