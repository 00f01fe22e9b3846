// TJPEGImage: a JPEG picture, decoded and encoded through libjpeg.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/bitmap.h"
#include "platform/graphics.h"

namespace fw {

class TJPEGImage : public TGraphic {
 public:
  // Largest picture decoded, in pixels (width x height). A file that
  // declares more is refused (CheckPictureSize, naming the size) before any
  // pixel memory is taken. At 3 bytes a pixel this keeps one decoded
  // picture under 512 MiB.
  static constexpr uint64_t kMaxPixels = kMaxBitmapPixels;
  // Most scans a progressive file may have. Real encoders write about ten;
  // every scan costs a pass over the whole picture, so a small file repeating
  // scans could otherwise keep the decoder busy for minutes.
  static constexpr int kMaxScans = 1000;

  TJPEGImage();
  TJPEGImage(const TJPEGImage&) = delete;
  TJPEGImage& operator=(const TJPEGImage&) = delete;
  ~TJPEGImage() override;

  const char* ClassName() const override { return "TJPEGImage"; }

  // Takes a bitmap (converted to 24 bits at once) or another JPEG picture;
  // anything else is asked through its AssignTo.
  void Assign(TPersistent* source) override;
  // A TBitmap gets a 24-bit copy of the picture; anything else raises
  // "Cannot assign a TJPEGImage to a %s".
  void AssignTo(TPersistent* dest) override;

  // Stretches the picture into the rectangle (nearest-neighbour).
  void Draw(TCanvas& canvas, const TRect& rect) override;
  bool GetEmpty() override;
  int32_t GetWidth() override;
  int32_t GetHeight() override;
  // A JPEG picture has the size of its data: raises EInvalidGraphicOperation
  // "Cannot change the size of a JPEG image".
  void SetWidth(int32_t value) override;
  void SetHeight(int32_t value) override;

  // Decodes the JPEG data from the stream's position to its end into a
  // 24-bit picture: grayscale and CMYK/YCCK data become RGB, progressive
  // files are read in full. Any libjpeg error raises EJPEG "JPEG error #%d:
  // %s" with libjpeg's message code and text, and so does image data that libjpeg would
  // only warn about because it is missing or undecodable (a file cut short,
  // even by just its end marker; a bad Huffman code; restart markers out of
  // order): the code is that of the warning. The picture and the stream's
  // position stay as they were on failure; on success the stream stands
  // after the last byte libjpeg read.
  void LoadFromStream(TMemoryStream& stream) override;
  // Encodes the picture as a baseline JFIF file (YCbCr, 4:2:0) at
  // CompressionQuality and writes it at the stream's position. An empty
  // picture raises EJPEG with libjpeg's "empty image" code.
  void SaveToStream(TMemoryStream& stream) override;

  // 1..100; values outside are clamped. Used by SaveToStream.
  int CompressionQuality() const { return quality_; }
  void SetCompressionQuality(int value);

  // The decoded picture: always 24 bits per pixel (empty before a load).
  TBitmap& Bitmap() { return *bitmap_; }

 private:
  std::unique_ptr<TBitmap> bitmap_;
  int quality_ = 100;
};

// Whole-file helpers. ReadJpegFile raises EFOpenError when the file cannot
// be read and EJPEG when it does not decode; out gets a 24-bit bitmap.
// WriteJpegFile converts the bitmap to 24 bits, encodes it at the quality
// (1..100) and writes the file in one step (WriteFileAtomic), so a failed
// save leaves any file at the path untouched.
void ReadJpegFile(const std::string& path, TBitmap& out);
void WriteJpegFile(const std::string& path, TBitmap& bitmap, int quality);

}  // namespace fw
