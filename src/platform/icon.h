// TIcon: an icon (.ico) picture, drawn with its transparency.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/graphics.h"

namespace fw {

class TIcon : public TGraphic {
 public:
  // Largest width or height of an icon image. The directory of an icon file
  // has one byte for each (256 at most), but PNG images inside carry their
  // own size; this bounds what a small compressed image can make us allocate.
  static constexpr int32_t kMaxSide = 4096;

  TIcon() = default;
  TIcon(const TIcon&) = delete;
  TIcon& operator=(const TIcon&) = delete;

  const char* ClassName() const override { return "TIcon"; }

  // Copies another icon; anything else is asked through its AssignTo. An
  // icon has no AssignTo for bitmaps: TBitmap::Assign(icon) raises "Cannot
  // assign a TIcon to a TBitmap", and callers draw the icon instead.
  void Assign(TPersistent* source) override;

  // Draws the icon stretched into the rectangle (nearest-neighbour): fully
  // transparent pixels leave the canvas as it was, opaque ones replace it,
  // partly transparent ones are blended with it.
  void Draw(TCanvas& canvas, const TRect& rect) override;
  bool GetEmpty() override { return width_ == 0 || height_ == 0; }
  int32_t GetWidth() override { return width_; }
  int32_t GetHeight() override { return height_; }
  // Raise EInvalidGraphicOperation "Cannot change the size of an icon".
  void SetWidth(int32_t value) override;
  void SetHeight(int32_t value) override;
  // An icon is always drawn with its mask.
  bool GetTransparent() override { return true; }

  // Reads an icon file from the stream's position to its end. A file may
  // hold several images of one picture in different sizes and depths; the
  // icon shows the one a user would pick to put into a picture: the largest
  // (most pixels), among equally large ones the deepest (bits per pixel,
  // PNG images counting as 32), among equal ones the first. Images are
  // either BMP data (an info header with the doubled height, a colour image
  // of 1, 4, 8, 24 or 32 bits and a 1-bit AND mask) or PNG files. A 32-bit
  // image whose alpha is not all zero takes its transparency from the alpha
  // channel; every other image from the AND mask (bit set: transparent).
  // Anything malformed (a cut file, an entry outside the file, an unknown
  // format, a bad PNG) raises EInvalidGraphic "Icon image is not valid" and
  // leaves the icon and the stream's position as they were.
  void LoadFromStream(TMemoryStream& stream) override;
  // The directory header (reserved 0, type 1 or 2, a count of images),
  // checked before the rest of the file is read.
  size_t FileSignatureSize() const override { return 6; }
  void CheckFileSignature(const uint8_t* bytes, size_t size) const override;
  // Writes the icon file that was read (nothing for an empty icon).
  void SaveToStream(TMemoryStream& stream) override;

  // The shown image, top-down rows of 4 bytes a pixel in the order blue,
  // green, red, alpha. The colours are not premultiplied by the alpha.
  const std::vector<uint8_t>& Pixels() const { return pixels_; }
  // Colour (0x00BBGGRR) and alpha (0 transparent .. 255 opaque) of one pixel;
  // no bounds check.
  TColor PixelColor(int32_t x, int32_t y) const;
  uint8_t PixelAlpha(int32_t x, int32_t y) const;
  // Number of images in the file and the index of the one shown.
  int ImageCount() const { return image_count_; }
  int ShownImage() const { return shown_image_; }

 private:
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::vector<uint8_t> pixels_;
  std::vector<uint8_t> file_;
  int image_count_ = 0;
  int shown_image_ = -1;
};

inline constexpr const char* kIconInvalid = "Icon image is not valid";

}  // namespace fw
