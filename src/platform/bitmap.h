// TBitmap: a device-independent bitmap (bottom-up rows, 1/4/8/24/32 bits,
// a palette for 1/4/8 bits) and TCanvas, the drawing surface on it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/graphics.h"
#include "platform/indexed_image.h"
#include "platform/page_memory.h"

namespace fw {

// Largest picture a bitmap holds, and the most pixels of any picture read
// from a file, any decoded frame and any logical screen composed for
// playback: 178,956,970 pixels (twice 89,478,485, where the common image
// libraries refuse a picture as a decompression bomb; 683 MiB at 32 bits).
// Picture sizes come from files (up to 65535 x 65535 in a GIF); a larger
// size is refused with kPictureTooLarge before anything is allocated.
inline constexpr uint64_t kMaxBitmapPixels = 178956970;

// Most bytes of decoded pictures one document may hold at once (1 GiB), and
// the most one picture read from a file may take. A few bytes of a file can
// declare a picture of any size, so every reader compares the declared size
// with this before it allocates, and a document refuses to decode a frame
// that would take the bitmaps it holds past it.
inline constexpr uint64_t kMaxDecodedBytes = uint64_t(1) << 30;

// The refusals of a picture by its size (EInvalidGraphic): past
// kMaxBitmapPixels, and past what the document's budget has left. Both name
// the width and the height.
inline constexpr const char* kPictureTooLarge =
    "Picture too large: %llu x %llu pixels (at most 178956970 pixels)";
inline constexpr const char* kPictureOverBudget =
    "Picture too large: %llu x %llu pixels would take the document's pictures past 1 GiB";

// Bytes of the pixel rows of a picture of width x height at `bits` per pixel
// (DIB rows, padded to 4 bytes); 64 bits, so no size of a file can wrap.
uint64_t PictureBytes(uint64_t width, uint64_t height, int bits);
// True when a picture of that size may be allocated: at most kMaxBitmapPixels
// pixels and PictureBytesAllowed() bytes. Readers check the declared size
// with it (or CheckPictureSize) before taking any memory for the pixels.
bool PictureFits(uint64_t width, uint64_t height, int bits);
// Raises EInvalidGraphic kPictureTooLarge or kPictureOverBudget unless
// PictureFits.
void CheckPictureSize(uint64_t width, uint64_t height, int bits);

// The most bytes one picture read now may take: kMaxDecodedBytes, or less
// while a PictureBudget is in force on this thread.
uint64_t PictureBytesAllowed();

// While it lives, pictures read on this thread may take at most `bytes`
// (never more than an enclosing budget allows). A document loading a picture
// into a frame sets it to what its own budget has left, so that the reader
// refuses the picture from its header instead of decoding it first.
class PictureBudget {
 public:
  explicit PictureBudget(uint64_t bytes);
  ~PictureBudget();
  PictureBudget(const PictureBudget&) = delete;
  PictureBudget& operator=(const PictureBudget&) = delete;

 private:
  uint64_t saved_;
};

enum class TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
enum class TBitmapHandleType { bmDIB, bmDDB };

// Bits per pixel of a pixel format as stored (pfDevice is stored as 24 bits;
// pf15bit/pf16bit/pfCustom are never stored: setting them raises, and this
// gives 0 for them).
int BitsOfPixelFormat(TPixelFormat pf);
// Bytes in one row of a DIB: ((width * bits + 31) / 32) * 4, as 64 bits.
uint64_t DibStride(uint64_t width, int bits);

class TBitmap;

// The canvas of a bitmap. Coordinates are top-down (row 0 is the top row).
class TCanvas {
 public:
  explicit TCanvas(TBitmap& owner) : owner_(owner) {}

  // The bitmap this canvas draws on.
  TBitmap& Bitmap() const { return owner_; }

  TColor BrushColor() const { return brush_color_; }
  void SetBrushColor(TColor c) { brush_color_ = c; }

  // Fills the rectangle (clipped to the bitmap) with the brush colour.
  void FillRect(const TRect& r);
  // Draws a graphic with its own size at x, y (a bitmap is copied pixel by
  // pixel; other graphics draw themselves).
  void Draw(int32_t x, int32_t y, TGraphic& graphic);
  // Draws a graphic stretched into the rectangle, nearest-neighbour: every
  // destination pixel takes the source pixel it falls on.
  void StretchDraw(const TRect& r, TGraphic& graphic);
  // Copies the source rectangle of a bitmap into the destination rectangle,
  // nearest-neighbour, clipped to this canvas.
  void CopyRect(const TRect& dest, TBitmap& source, const TRect& src);

  // Pixel access as colours. Reading outside gives clNone; writing outside
  // does nothing. On 1/4/8-bit bitmaps writing stores the nearest palette
  // entry (exact match first).
  TColor Pixel(int32_t x, int32_t y) const;
  void SetPixel(int32_t x, int32_t y, TColor c);

  // Re-entrant lock, as the animator needs it.
  void Lock() { mutex_.lock(); ++lock_count_; }
  void Unlock() { --lock_count_; mutex_.unlock(); }
  bool TryLock();
  int LockCount() const { return lock_count_; }

  // Raised before a change of the pixels; detachable by the keyed drawing.
  TNotifyEvent OnChanging;
  TNotifyEvent OnChange;

 private:
  TBitmap& owner_;
  TColor brush_color_ = clWhite;
  std::recursive_mutex mutex_;
  int lock_count_ = 0;
};

class TBitmap : public TGraphic {
 public:
  TBitmap();
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;
  ~TBitmap() override;

  const char* ClassName() const override { return "TBitmap"; }

  // Copies another bitmap (pixels, format, palette, transparency settings);
  // other graphics are asked through their AssignTo; null clears the bitmap.
  void Assign(TPersistent* source) override;
  // The same as Assign(&source) for a bitmap that is no longer needed: its
  // pixels move here instead of being copied, and it is left empty.
  void Assign(TBitmap&& source);

  void Draw(TCanvas& canvas, const TRect& rect) override;
  bool GetEmpty() override { return width_ == 0 || height_ == 0; }
  int32_t GetWidth() override { return width_; }
  int32_t GetHeight() override { return height_; }
  // Resizing keeps the pixels that still fit and fills the new area with the
  // canvas brush colour (nearest palette entry on indexed bitmaps).
  void SetWidth(int32_t value) override;
  void SetHeight(int32_t value) override;
  void SetSize(int32_t width, int32_t height);
  TPalette GetPalette() override { return palette_; }
  void SetPalette(const TPalette& palette) override;
  bool GetTransparent() override { return transparent_; }

  // BMP file: 1, 4, 8, 16, 24, 32 bits, uncompressed or bit fields, RLE4/RLE8,
  // bottom-up or top-down, OS/2 core headers. Bad data raises EInvalidGraphic
  // "Bitmap image is not valid" and leaves the bitmap unchanged.
  // 1/4/8-bit files keep their depth and colour table (biClrUsed entries, or
  // all 2^bits); 16-bit files become pf24bit; 32-bit files stay pf32bit
  // (bit fields unpacked to blue, green, red, alpha). The stream is left
  // after the image.
  void LoadFromStream(TMemoryStream& stream) override;
  // "BM": anything else is not valid, and is refused before it is read.
  size_t FileSignatureSize() const override { return 2; }
  void CheckFileSignature(const uint8_t* bytes, size_t size) const override;
  // BMP file in the bitmap's own pixel format: 14-byte file header, 40-byte
  // info header, for 1/4/8 bits a colour table of exactly 2^bits entries
  // (palette entries beyond the bitmap's palette are zero), bottom-up rows
  // padded to 4 bytes.
  void SaveToStream(TMemoryStream& stream) override;
  void LoadFromClipboardFormat(const ClipboardData& clipboard) override;
  void SaveToClipboardFormat(ClipboardData& clipboard) override;

  TPixelFormat PixelFormat() const { return pixel_format_; }
  // Converts the pixels: indexed to true colour through the palette; true
  // colour to 8 bits through a 3-3-2 palette; to 1 bit black and white and
  // to 4 bits the 16 classic colours, by nearest colour.
  void SetPixelFormat(TPixelFormat pf);
  int BitsPerPixel() const;  // 1, 4, 8, 24 or 32

  TBitmapHandleType HandleType() const { return handle_type_; }
  void SetHandleType(TBitmapHandleType t) { handle_type_ = t; }
  // A bitmap "has a handle" when it is not empty.
  bool HandleAllocated() const { return width_ > 0 && height_ > 0; }

  // 1 bit per pixel with a black-and-white palette (entry 0 black, 1 white).
  bool Monochrome() const;
  // Setting true converts to 1 bit black and white; false to pfDevice.
  void SetMonochrome(bool value);

  // clDefault means "the colour of the bottom-left pixel".
  TColor TransparentColor() const;
  void SetTransparentColor(TColor c) { transparent_color_ = c; }
  void SetTransparent(bool value) override { TGraphic::SetTransparent(value); }

  TCanvas& Canvas() { return *canvas_; }

  // Raw access. Rows are stored bottom-up: image row y starts at
  // Bits() + (height - 1 - y) * Stride(). ScanLine(y) returns that address.
  size_t Stride() const { return stride_; }
  uint8_t* Bits() { return bits_.Data(); }
  const uint8_t* Bits() const { return bits_.Data(); }
  uint8_t* ScanLine(int32_t y);
  const uint8_t* ScanLine(int32_t y) const;

  // Takes a prepared pixel buffer (bottom-up, stride as DibStride) without
  // copying; bits must be 1, 4, 8, 24 or 32. Raises EInvalidGraphic when the
  // buffer is too small.
  void AdoptPixels(int32_t width, int32_t height, int bits, TPalette palette, PageBlock pixels);
  // The same for pixels in a vector, which are copied once into the bitmap's
  // own memory.
  void AdoptPixels(int32_t width, int32_t height, int bits, TPalette palette,
                   const std::vector<uint8_t>& pixels);
  // Allocates a zeroed buffer of the given size and format (the palette is
  // kept for indexed formats, a default one made when there is none).
  void Allocate(int32_t width, int32_t height, TPixelFormat pf);

  // Colour of one pixel (through the palette for indexed formats); no bounds check.
  TColor PixelColor(int32_t x, int32_t y) const;
  // Palette index of one pixel of an indexed bitmap; no bounds check.
  uint8_t PixelIndex(int32_t x, int32_t y) const;

 private:
  friend class TCanvas;  // draws straight into the pixel buffer

  int32_t width_ = 0;
  int32_t height_ = 0;
  TPixelFormat pixel_format_ = TPixelFormat::pfDevice;
  TBitmapHandleType handle_type_ = TBitmapHandleType::bmDDB;
  TPalette palette_;
  size_t stride_ = 0;
  PageBlock bits_;  // written in full before it is read: never cleared for nothing
  TColor transparent_color_ = clDefault;
  std::unique_ptr<TCanvas> canvas_;
};

// A copy of the rows and the palette of a bitmap of 1, 4 or 8 bits per
// pixel as an indexed image (the palette as the bitmap holds it, at most
// 2^bits entries). Raises EInvalidGraphic "Bitmap image is not valid" for an
// empty bitmap or one of more bits per pixel.
IndexedImage IndexedCopy(TBitmap& bitmap);

}  // namespace fw
