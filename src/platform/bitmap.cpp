// TBitmap: the bitmap itself (its pixels, format, palette, transparency)
// and the limits on picture sizes.
#include "platform/bitmap.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/bmp_file.h"
#include "platform/dib_pixels.h"
#include "platform/errors.h"
#include "platform/stream.h"

namespace fw {

using dib::BlackWhitePalette;
using dib::CheckSize;
using dib::ConvertBuffer;
using dib::DefaultPalette;
using dib::DrawColor;
using dib::FillRow;
using dib::FormatOfBits;
using dib::GetColor;
using dib::Invalid;
using dib::NearestIndex;
using dib::PixelBuffer;
using dib::QuadColor;
using dib::ZeroedBuffer;

namespace {

// Zero bits is how BitsOfPixelFormat marks a format no buffer can be laid out for. SetPixelFormat
// and Allocate test this first, so such a format throws before the bitmap changes.
bool IsStorableFormat(TPixelFormat pf) { return BitsOfPixelFormat(pf) != 0; }

}  // namespace

// pfDevice is stored as 24-bit, so it shares a buffer layout with pf24bit. SetPixelFormat relies
// on this to switch between the two without converting.
int BitsOfPixelFormat(TPixelFormat pf) {
  switch (pf) {
    case TPixelFormat::pf1bit: return 1;
    case TPixelFormat::pf4bit: return 4;
    case TPixelFormat::pf8bit: return 8;
    case TPixelFormat::pfDevice:
    case TPixelFormat::pf24bit: return 24;
    case TPixelFormat::pf32bit: return 32;
    default: return 0;
  }
}

// Bytes of one row, rounded up to a multiple of 4 as DIB rows must be. Three pixels at 24 bits are
// 72 bits: (72 + 31) / 32 = 3 words, so 12 bytes, of which 9 hold pixels. A width of 0 gives 0.
uint64_t DibStride(uint64_t width, int bits) { return ((width * uint64_t(bits) + 31) / 32) * 4; }

uint64_t PictureBytes(uint64_t width, uint64_t height, int bits) {
  // Sizes beyond 2^32 on a side are nothing a file format can state; they
  // saturate rather than wrap.
  if (width > 0xFFFFFFFFu || height > 0xFFFFFFFFu || bits < 0 || bits > 64) return UINT64_MAX;
  // Cannot wrap: a width below 2^32 times at most 64 bits stays below 2^38.
  const uint64_t stride = DibStride(width, bits);
  // Stride times height can pass 64 bits, so the limit is divided rather than the product tested
  // after it has wrapped. The test for 0 guards that division; a height of 0 then gives 0 bytes.
  if (height != 0 && stride > UINT64_MAX / height) return UINT64_MAX;
  return stride * height;
}

namespace {
// One allowance per thread, so a budget set around a load on one thread does not restrict another.
// Without a PictureBudget it is the general limit on decoded bytes.
thread_local uint64_t picture_bytes_allowed = kMaxDecodedBytes;
}  // namespace

uint64_t PictureBytesAllowed() { return picture_bytes_allowed; }

// Nested budgets can narrow the allowance but not widen it: 100 bytes asked for inside a budget of
// 40 stays 40. The destructor puts back the saved value, so budgets must end in the reverse of the
// order they began, as scoped locals do.
PictureBudget::PictureBudget(uint64_t bytes) : saved_(picture_bytes_allowed) {
  picture_bytes_allowed = std::min(bytes, saved_);
}

PictureBudget::~PictureBudget() { picture_bytes_allowed = saved_; }

// The sides are bounded first because the product of two values below 2^32 fits in 64 bits; larger
// ones could wrap and pass the pixel limit.
bool PictureFits(uint64_t width, uint64_t height, int bits) {
  if (width > 0xFFFFFFFFu || height > 0xFFFFFFFFu) return false;
  if (width * height > kMaxBitmapPixels) return false;
  return PictureBytes(width, height, bits) <= picture_bytes_allowed;
}

void CheckPictureSize(uint64_t width, uint64_t height, int bits) {
  if (PictureFits(width, height, bits)) return;
  // Tells a picture that breaks a fixed limit from one that merely exceeds the current budget, so
  // the message fits the cause. The tests on the sides come first so that the product is not
  // computed for sides that could wrap it.
  const bool too_many = width > 0xFFFFFFFFu || height > 0xFFFFFFFFu || width * height > kMaxBitmapPixels ||
                        PictureBytes(width, height, bits) > kMaxDecodedBytes;
  throw EInvalidGraphic(Format(too_many ? kPictureTooLarge : kPictureOverBudget,
                               static_cast<unsigned long long>(width), static_cast<unsigned long long>(height)));
}

// The canvas is bound to this object, not to its pixels. Both Assign overloads therefore leave
// canvas_ alone and replace just the contents beneath it.
TBitmap::TBitmap() : canvas_(std::make_unique<TCanvas>(*this)) {}

TBitmap::~TBitmap() = default;

int TBitmap::BitsPerPixel() const { return BitsOfPixelFormat(pixel_format_); }

// Rows are stored bottom-up: in a bitmap 3 rows high, row 0 starts at 2 * stride_ and row 2 at
// offset 0. A row outside the bitmap gives null.
uint8_t* TBitmap::ScanLine(int32_t y) {
  if (y < 0 || y >= height_) return nullptr;
  return bits_.Data() + size_t(height_ - 1 - y) * stride_;
}

const uint8_t* TBitmap::ScanLine(int32_t y) const {
  if (y < 0 || y >= height_) return nullptr;
  return bits_.Data() + size_t(height_ - 1 - y) * stride_;
}

// Unlike ScanLine, this does not check the position: x and y must lie inside the bitmap.
TColor TBitmap::PixelColor(int32_t x, int32_t y) const {
  return GetColor(bits_.Data() + size_t(height_ - 1 - y) * stride_, x, BitsPerPixel(), palette_);
}

uint8_t TBitmap::PixelIndex(int32_t x, int32_t y) const {
  return PackedIndex(bits_.Data() + size_t(height_ - 1 - y) * stride_, x, BitsPerPixel());
}

// Null empties the bitmap, another TBitmap is copied in full with its own pixel storage, and any
// other source is left to the base class.
void TBitmap::Assign(TPersistent* source) {
  if (source == this) return;
  if (source == nullptr) {
    width_ = height_ = 0;
    pixel_format_ = TPixelFormat::pfDevice;
    palette_.clear();
    stride_ = 0;
    bits_ = PageBlock();
    transparent_color_ = clDefault;
    transparent_ = false;
    Changed(this);
    return;
  }
  if (auto* other = dynamic_cast<TBitmap*>(source)) {
    PageBlock bits = PageBlock::CopyOf(other->bits_.Data(), other->bits_.Size());  // may throw; nothing changed yet
    // The palette copy can throw too, so it is also made before the first member changes; what
    // follows are plain assignments and moves.
    TPalette palette = other->palette_;
    width_ = other->width_;
    height_ = other->height_;
    pixel_format_ = other->pixel_format_;
    handle_type_ = other->handle_type_;
    stride_ = other->stride_;
    bits_ = std::move(bits);
    palette_ = std::move(palette);
    transparent_color_ = other->transparent_color_;
    transparent_ = other->transparent_;
    palette_modified_ = other->palette_modified_;
    Changed(this);
    return;
  }
  TGraphic::Assign(source);
}

// Takes the pixels over without copying and leaves the source a 0 by 0 pfDevice bitmap that can be
// used again. Both objects report a change, since both have one.
void TBitmap::Assign(TBitmap&& source) {
  if (&source == this) return;
  width_ = std::exchange(source.width_, 0);
  height_ = std::exchange(source.height_, 0);
  pixel_format_ = std::exchange(source.pixel_format_, TPixelFormat::pfDevice);
  handle_type_ = std::exchange(source.handle_type_, TBitmapHandleType::bmDDB);
  stride_ = std::exchange(source.stride_, 0);
  bits_ = std::move(source.bits_);
  palette_ = std::move(source.palette_);
  // A moved-from vector has unspecified contents, so it is cleared explicitly to match the emptied
  // source.
  source.palette_.clear();
  transparent_color_ = std::exchange(source.transparent_color_, clDefault);
  transparent_ = std::exchange(source.transparent_, false);
  palette_modified_ = source.palette_modified_;
  Changed(this);
  source.Changed(&source);
}

void TBitmap::Draw(TCanvas& canvas, const TRect& rect) { canvas.StretchDraw(rect, *this); }

void TBitmap::SetWidth(int32_t value) { SetSize(value, height_); }

void TBitmap::SetHeight(int32_t value) { SetSize(width_, value); }

// Negative sides count as 0. The new buffer is completed before the size, stride and pixel members
// change, which the copy loop needs: ScanLine finds the old rows through the old height_ and
// stride_.
void TBitmap::SetSize(int32_t width, int32_t height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == width_ && height == height_) return;
  CheckSize(width, height);
  const int bits = BitsPerPixel();
  // The brush colour is matched to a palette entry below, so an indexed bitmap needs a palette by
  // now.
  if (bits <= 8 && palette_.empty()) palette_ = DefaultPalette(bits);
  const size_t stride = size_t(DibStride(uint64_t(width), bits));
  PageBlock data = ZeroedBuffer(uint64_t(stride) * uint64_t(height));

  // New area: the brush colour. Old pixels keep their place from the top-left corner.
  const TColor rgb = DrawColor(canvas_->BrushColor());
  const uint8_t index = bits <= 8 ? NearestIndex(palette_, bits, false)(rgb) : 0;
  const int32_t keep_w = std::min(width, width_), keep_h = std::min(height, height_);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = data.Data() + size_t(height - 1 - y) * stride;
    if (y < keep_h) {
      const uint8_t* old = ScanLine(y);
      // Whole bytes are copied at once and the pixels of a last partial byte one by one, so its
      // unused bits are not carried over. Keeping 10 pixels at 1 bit copies 1 byte, then pixels 8
      // and 9; at 24 bits nothing is left for the loop.
      const size_t whole = size_t(uint64_t(keep_w) * bits / 8);
      if (whole > 0) std::memcpy(row, old, whole);  // a width of 0 has no buffer at all
      for (int32_t x = int32_t(whole * 8 / bits); x < keep_w; ++x) SetPackedIndex(row, x, bits, PackedIndex(old, x, bits));
      FillRow(row, keep_w, width, bits, rgb, index);
    } else {
      FillRow(row, 0, width, bits, rgb, index);
    }
  }
  width_ = width;
  height_ = height;
  stride_ = stride;
  bits_ = std::move(data);
  Changed(this);
}

// Replaces the colours without touching the pixels, so existing indexes show the new entries.
// Extra entries are cut: 16 remain at 4 bits. On a true-colour bitmap the palette has no effect on
// the pixels but is kept for a later SetPixelFormat.
void TBitmap::SetPalette(const TPalette& palette) {
  const int bits = BitsPerPixel();
  TPalette p = palette;
  if (bits <= 8) {
    if (p.empty()) p = DefaultPalette(bits);
    if (p.size() > (size_t(1) << bits)) p.resize(size_t(1) << bits);
  } else if (p.size() > 256) {
    p.resize(256);
  }
  palette_ = std::move(p);
  palette_modified_ = true;
  Changed(this);
}

void TBitmap::CheckFileSignature(const uint8_t* bytes, size_t size) const {
  if (size < 2 || bytes[0] != 'B' || bytes[1] != 'M') Invalid();
}

void TBitmap::LoadFromStream(TMemoryStream& stream) {
  const size_t start = stream.Position();
  const size_t avail = stream.Remaining();
  if (avail == 0) Invalid();
  // Everything is decoded into new storage first: a failure leaves the bitmap as it was.
  size_t consumed = 0;
  DibPixels img = ReadBmp(stream.Memory() + start, avail, &consumed);
  width_ = img.width;
  height_ = img.height;
  pixel_format_ = FormatOfBits(img.bits);
  stride_ = img.stride;
  bits_ = std::move(img.data);
  palette_ = std::move(img.palette);
  if (img.bits <= 8 && palette_.empty()) palette_ = DefaultPalette(img.bits);
  handle_type_ = TBitmapHandleType::bmDIB;
  palette_modified_ = true;
  // Moves past the bytes ReadBmp used and no further, so whatever follows the image can still be
  // read. A failed read throws before this and leaves the position where it was.
  stream.SetPosition(start + consumed);
  Changed(this);
}

// Writes no bytes for an empty bitmap and raises nothing, which is why SavePictureFile tests for
// one before saving a BMP file.
void TBitmap::SaveToStream(TMemoryStream& stream) {
  if (GetEmpty()) return;  // an empty bitmap has no BMP image
  WriteBmp(stream, BmpRows{width_, height_, BitsPerPixel(), stride_, bits_.Data(), palette_, 0});
}

// The clipboard holds the same BMP data as a file, so LoadFromStream does the decoding and its
// guarantee on failure holds here too.
void TBitmap::LoadFromClipboardFormat(const ClipboardData& clipboard) {
  if (!clipboard.HasFormat(kClipboardBitmap)) throw EInvalidGraphic(kUnsupportedClipboardFormat);
  TMemoryStream stream(clipboard.GetData(kClipboardBitmap));
  LoadFromStream(stream);
}

void TBitmap::SaveToClipboardFormat(ClipboardData& clipboard) {
  TMemoryStream stream;
  SaveToStream(stream);
  clipboard.SetData(kClipboardBitmap, std::move(stream.Bytes()));
}

// Converts the pixels to another depth. Apart from bits_, which is lent to the conversion and
// restored if that throws, no member changes until the result is ready.
void TBitmap::SetPixelFormat(TPixelFormat pf) {
  if (!IsStorableFormat(pf)) throw EInvalidGraphic("Unsupported pixel format");
  if (pf == pixel_format_) return;
  const int old_bits = BitsPerPixel(), bits = BitsOfPixelFormat(pf);
  if (bits == old_bits) {
    // pfDevice and pf24bit share their storage.
    pixel_format_ = pf;
    Changed(this);
    return;
  }
  // A palette set on a true-colour bitmap is the one it is reduced to.
  TPalette target;
  // The palette must fit the new depth: 16 entries set on a 24-bit bitmap serve for 4 or 8 bits,
  // but 200 entries exceed the 16 of 4 bits and the default palette is used.
  if (old_bits > 8 && !palette_.empty() && palette_.size() <= (size_t(1) << bits)) {
    target = palette_;
  } else {
    target = DefaultPalette(bits);
  }
  if (GetEmpty()) {
    pixel_format_ = pf;
    if (bits <= 8) {
      // With no pixels to convert, an indexed bitmap keeps a palette that still fits, such as 16
      // entries going from 4 to 8 bits; 256 entries going to 4 bits are replaced.
      if (old_bits > 8 || palette_.empty() || palette_.size() > (size_t(1) << bits)) palette_ = target;
    } else {
      palette_.clear();
    }
    stride_ = size_t(DibStride(uint64_t(width_), bits));
    Changed(this);
    return;
  }
  PixelBuffer src;
  src.width = width_;
  src.height = height_;
  src.bits = old_bits;
  src.stride = stride_;
  // The pixels are moved, not copied, to avoid holding the old buffer twice. The palette is
  // copied, so the handler below has just the pixels to give back.
  src.data = std::move(bits_);
  src.palette = palette_;
  PixelBuffer dst;
  try {
    dst = ConvertBuffer(src, bits, target, true);
  } catch (...) {
    bits_ = std::move(src.data);
    throw;
  }
  pixel_format_ = pf;
  stride_ = dst.stride;
  bits_ = std::move(dst.data);
  palette_ = std::move(dst.palette);
  Changed(this);
}

// The order matters: a 1-bit bitmap with white first, or with other colours, does not count as
// monochrome.
bool TBitmap::Monochrome() const {
  return BitsPerPixel() == 1 && palette_.size() == 2 && QuadColor(palette_[0]) == clBlack &&
         QuadColor(palette_[1]) == clWhite;
}

// Converts directly rather than through SetPixelFormat, which returns at once for a bitmap already
// at 1 bit and would leave a palette other than black and white in place.
void TBitmap::SetMonochrome(bool value) {
  if (value == Monochrome()) return;
  if (!value) {
    SetPixelFormat(TPixelFormat::pfDevice);
    return;
  }
  if (GetEmpty()) {
    pixel_format_ = TPixelFormat::pf1bit;
    palette_ = BlackWhitePalette();
    stride_ = size_t(DibStride(uint64_t(width_), 1));
    Changed(this);
    return;
  }
  PixelBuffer src;
  src.width = width_;
  src.height = height_;
  src.bits = BitsPerPixel();
  src.stride = stride_;
  src.data = std::move(bits_);
  src.palette = palette_;
  PixelBuffer dst;
  try {
    dst = ConvertBuffer(src, 1, BlackWhitePalette(), false);
  } catch (...) {
    bits_ = std::move(src.data);
    throw;
  }
  pixel_format_ = TPixelFormat::pf1bit;
  stride_ = dst.stride;
  bits_ = std::move(dst.data);
  palette_ = std::move(dst.palette);
  Changed(this);
}

// Without a colour set explicitly, the bottom-left pixel decides, so the answer can change when
// the pixels do.
TColor TBitmap::TransparentColor() const {
  if (transparent_color_ != clDefault) return transparent_color_;
  if (width_ == 0 || height_ == 0) return clDefault;  // no pixel to take it from
  return PixelColor(0, height_ - 1);
}

// Copies the caller's bytes and leaves every check to the overload below.
void TBitmap::AdoptPixels(int32_t width, int32_t height, int bits, TPalette palette,
                          const std::vector<uint8_t>& pixels) {
  AdoptPixels(width, height, bits, std::move(palette), PageBlock::CopyOf(pixels.data(), pixels.size()));
}

// Takes ownership of rows already laid out bottom-up at DibStride. The checks precede the first
// change to a member. Transparency settings are not touched, so PictureFromRgba sets them after
// this call.
void TBitmap::AdoptPixels(int32_t width, int32_t height, int bits, TPalette palette, PageBlock pixels) {
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) Invalid();
  if (width < 0 || height < 0) Invalid();
  const uint64_t stride = DibStride(uint64_t(width), bits);
  // A 3 by 2 picture at 24 bits needs 12 * 2 = 24 bytes. A shorter block is refused and a longer
  // one shrunk to fit. With sides that are 32-bit signed values, the product fits in 64 bits.
  const uint64_t needed = stride * uint64_t(height);
  if (pixels.Size() < needed) Invalid();
  pixels.Shrink(size_t(needed));
  if (bits <= 8) {
    if (palette.empty()) palette = DefaultPalette(bits);
    if (palette.size() > (size_t(1) << bits)) palette.resize(size_t(1) << bits);
  } else {
    palette.clear();
  }
  width_ = width;
  height_ = height;
  pixel_format_ = FormatOfBits(bits);
  stride_ = size_t(stride);
  bits_ = std::move(pixels);
  palette_ = std::move(palette);
  Changed(this);
}

// Starts afresh at the given size and format: unlike SetSize, it keeps no old pixels and does not
// paint with the brush colour.
void TBitmap::Allocate(int32_t width, int32_t height, TPixelFormat pf) {
  if (!IsStorableFormat(pf)) throw EInvalidGraphic("Unsupported pixel format");
  width = std::max(width, 0);
  height = std::max(height, 0);
  CheckSize(width, height);
  const int bits = BitsOfPixelFormat(pf);
  const size_t stride = size_t(DibStride(uint64_t(width), bits));
  PageBlock data = ZeroedBuffer(uint64_t(stride) * uint64_t(height));
  if (bits <= 8) {
    // A palette already set survives when it fits the new depth, so a caller may set it before
    // allocating.
    if (palette_.empty() || palette_.size() > (size_t(1) << bits)) palette_ = DefaultPalette(bits);
  } else {
    palette_.clear();
  }
  width_ = width;
  height_ = height;
  pixel_format_ = pf;
  stride_ = stride;
  bits_ = std::move(data);
  Changed(this);
}

// Prepares the image for new contents, throwing before any field changes if the depth is not an
// indexed one or the size exceeds the limits or this thread's budget. The palette is left empty
// for the caller to fill.
void IndexedImage::Reset(int32_t width, int32_t height, int bits) {
  if ((bits != 1 && bits != 4 && bits != 8) || width < 0 || height < 0 ||
      !PictureFits(uint64_t(width), uint64_t(height), bits)) {
    Invalid();
  }
  this->width = width;
  this->height = height;
  this->bits = bits;
  stride = size_t(DibStride(uint64_t(width), bits));
  rows.Reserve(stride * size_t(height));
  palette.clear();
  important_colors = 0;
}

// The result has its own rows and palette, so later changes to the bitmap do not reach it. A
// true-colour bitmap, or one without an allocated handle, is refused.
IndexedImage IndexedCopy(TBitmap& bitmap) {
  const int bits = bitmap.BitsPerPixel();
  if (bits > 8 || !bitmap.HandleAllocated()) Invalid();
  IndexedImage image;
  image.width = bitmap.Width();
  image.height = bitmap.Height();
  image.bits = bits;
  image.stride = bitmap.Stride();
  image.rows = PageBlock::CopyOf(bitmap.Bits(), image.Bytes());
  image.palette = bitmap.GetPalette();
  return image;
}

}  // namespace fw
