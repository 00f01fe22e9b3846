// The quality reduction: palettes made by libimagequant (a perceptual
// quantiser that keeps small, saturated areas of colour), one palette over
// every picture of an animation, each pixel taking the nearest entry, with
// optional error-diffusion dithering.
//
// Pictures arrive as 24-bit rows (blue, green, red; bottom-up, each padded to
// a multiple of 4 bytes), what CaptureRgb24 gives. A picture may name a key
// colour: its pixels are transparent, they take a palette entry of their own
// that holds exactly that colour and that no other pixel takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/graphics.h"
#include "platform/indexed_image.h"

namespace fw {

struct QualityPicture {
  const uint8_t* rows = nullptr;
  size_t stride = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool has_key = false;
  TRGBQuad key{};  // blue, green, red
};

// A reduced picture: 8-bit rows and palette (entries in use only), the
// entry of the key colour (-1 without one) and the mean squared error of
// the visible pixels (per channel, 0..65025).
struct QualityResult {
  IndexedImage image;
  int32_t key_index = -1;
  double mse = 0;
};

// One palette for many pictures: every picture is added, then the palette is
// made once and each picture mapped onto it. After Finish, Remap may be
// called from several threads at once.
class SharedQualityPalette {
 public:
  explicit SharedQualityPalette(bool dither);
  ~SharedQualityPalette();
  SharedQualityPalette(const SharedQualityPalette&) = delete;
  SharedQualityPalette& operator=(const SharedQualityPalette&) = delete;

  void Add(const QualityPicture& picture);
  // Makes the palette: at most 256 entries, one of them the key colour (the
  // first key colour added) when some picture has a key.
  void Finish();
  // The palette (blue, green, red) and its key entry (-1 none).
  const std::vector<TRGBQuad>& Palette() const { return palette_; }
  int32_t KeyEntry() const { return key_entry_; }
  // The mean squared error of all pictures' pixels on the palette (nearest
  // entries, per channel), as measured while it was made.
  double MeanSquaredError() const { return mse_; }
  // The picture on the palette. Its key pixels take KeyEntry.
  QualityResult Remap(const QualityPicture& picture) const;

 private:
  struct Histogram;
  bool dither_;
  std::unique_ptr<Histogram> histogram_;
  std::vector<TRGBQuad> palette_;
  int32_t key_entry_ = -1;
  double mse_ = 0;
};

// The picture on a palette of its own.
QualityResult ReduceQuality(const QualityPicture& picture, bool dither);

// The picture on a given palette (key pixels to key_entry, which no other
// pixel takes), with the nearest entry or Floyd-Steinberg dithering.
QualityResult RemapToPalette(const QualityPicture& picture, const std::vector<TRGBQuad>& palette,
                             int32_t key_entry, bool dither);

}  // namespace fw
