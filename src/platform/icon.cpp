#include "platform/icon.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/bitmap.h"
#include "platform/dib.h"
#include "platform/errors.h"
#include "platform/pixels.h"
#include "platform/png.h"
#include "platform/stream.h"

namespace fw {

namespace {

// Icon file layout (little-endian): a 6-byte directory header (reserved 0,
// type 1 for icons or 2 for cursors, image count), then one 16-byte entry a
// image (width, height, colour count, reserved, planes or hot spot x, bit
// count or hot spot y, byte size, offset from the file's start).
constexpr size_t kDirHeaderSize = 6;
constexpr size_t kDirEntrySize = 16;
// Signature, IHDR length and type, width, height.
constexpr size_t kPngHeaderPeek = 8 + 8 + 8;

[[noreturn]] void Invalid() { throw EInvalidGraphic(kIconInvalid); }

uint32_t GetBE32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// One image of the file: where its bytes are and what its own header says.
struct ImageRef {
  const uint8_t* data = nullptr;
  size_t size = 0;
  int32_t width = 0;
  int32_t height = 0;
  int bits = 0;
  bool png = false;
};

// Reads the size and depth from the image's own header; the directory
// entry's copies of them are often zero or wrong.
ImageRef PeekImage(const uint8_t* data, size_t size) {
  ImageRef ref;
  ref.data = data;
  ref.size = size;
  if (IsPngData(data, size)) {
    if (size < kPngHeaderPeek) Invalid();
    const uint32_t w = GetBE32(data + 16);
    const uint32_t h = GetBE32(data + 20);
    if (w == 0 || h == 0 || w > uint32_t(TIcon::kMaxSide) || h > uint32_t(TIcon::kMaxSide)) Invalid();
    ref.png = true;
    ref.width = int32_t(w);
    ref.height = int32_t(h);
    ref.bits = 32;
    return ref;
  }
  if (size < kBmpInfoHeaderSize) Invalid();
  const BitmapInfoHeader bih = DecodeInfoHeader(data);
  // The height covers the colour image and the AND mask below it.
  if (bih.biSize < kBmpInfoHeaderSize || bih.biWidth <= 0 || bih.biHeight <= 0 ||
      bih.biHeight % 2 != 0)
    Invalid();
  if (bih.biWidth > TIcon::kMaxSide || bih.biHeight / 2 > TIcon::kMaxSide) Invalid();
  ref.width = bih.biWidth;
  ref.height = bih.biHeight / 2;
  ref.bits = bih.biBitCount;
  return ref;
}

struct Decoded {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> bgra;  // top-down
};

// BMP image: info header, colour table (1/4/8 bits), colour rows and AND-mask
// rows, both bottom-up and padded to 4 bytes.
void DecodeBmpImage(const ImageRef& ref, Decoded& out) {
  const BitmapInfoHeader bih = DecodeInfoHeader(ref.data);
  const int bits = bih.biBitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) Invalid();
  if (bih.biCompression != 0) Invalid();
  const uint32_t w = uint32_t(ref.width);
  const uint32_t h = uint32_t(ref.height);

  uint64_t colors = 0;
  if (bits <= 8) {
    colors = bih.biClrUsed != 0 ? bih.biClrUsed : (1u << bits);
    if (colors > 256) Invalid();
  }
  const uint64_t palette_at = bih.biSize;
  const uint64_t xor_at = palette_at + colors * 4;
  const uint64_t xor_stride = DibStride(w, bits);
  const uint64_t and_at = xor_at + xor_stride * h;
  const uint64_t and_stride = DibStride(w, 1);
  const uint64_t end = and_at + and_stride * h;
  if (and_at > ref.size) Invalid();
  const bool has_mask = end <= ref.size;

  const uint8_t* palette = ref.data + palette_at;
  const uint8_t* xor_bits = ref.data + xor_at;
  const uint8_t* and_bits = ref.data + and_at;

  out.width = int32_t(w);
  out.height = int32_t(h);
  out.bgra.assign(size_t(w) * h * 4, 0);
  bool any_alpha = false;
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* src = xor_bits + (h - 1 - y) * xor_stride;
    uint8_t* dst = out.bgra.data() + size_t(y) * w * 4;
    for (uint32_t x = 0; x < w; ++x, dst += 4) {
      switch (bits) {
        case 32:
          std::memcpy(dst, src + size_t(x) * 4, 4);
          any_alpha = any_alpha || dst[3] != 0;
          break;
        case 24:
          std::memcpy(dst, src + size_t(x) * 3, 3);
          break;
        default: {
          const unsigned index = PackedIndex(src, x, int(bits));
          // An index past a short colour table shows black.
          if (index < colors) std::memcpy(dst, palette + size_t(index) * 4, 3);
          break;
        }
      }
    }
  }
  if (bits == 32 && any_alpha) return;  // the alpha channel rules; the mask is ignored
  // A 32-bit image with an all-zero alpha channel is an old-style icon that
  // relies on its mask like the others.
  if (!has_mask) Invalid();
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* mask = and_bits + (h - 1 - y) * and_stride;
    uint8_t* dst = out.bgra.data() + size_t(y) * w * 4;
    for (uint32_t x = 0; x < w; ++x, dst += 4)
      dst[3] = PackedIndex(mask, x, 1) ? 0 : 255;
  }
}

// PNG image: decoded by the platform's PNG reader, bounded to kMaxSide a
// side; any of its errors makes the icon invalid.
void DecodePngImage(const ImageRef& ref, Decoded& out) {
  RgbaPicture picture;
  try {
    DecodePng(ref.data, ref.size, picture, uint32_t(TIcon::kMaxSide));
  } catch (const EInvalidGraphic&) {
    Invalid();
  }
  out.width = picture.width;
  out.height = picture.height;
  out.bgra = std::move(picture.bgra);
}

}  // namespace

void TIcon::Assign(TPersistent* source) {
  if (auto* icon = dynamic_cast<TIcon*>(source)) {
    if (icon == this) return;
    width_ = icon->width_;
    height_ = icon->height_;
    pixels_ = icon->pixels_;
    file_ = icon->file_;
    image_count_ = icon->image_count_;
    shown_image_ = icon->shown_image_;
    Changed(this);
    return;
  }
  TGraphic::Assign(source);
}

void TIcon::SetWidth(int32_t) { throw EInvalidGraphicOperation("Cannot change the size of an icon"); }

void TIcon::SetHeight(int32_t) {
  throw EInvalidGraphicOperation("Cannot change the size of an icon");
}

TColor TIcon::PixelColor(int32_t x, int32_t y) const {
  const uint8_t* p = pixels_.data() + (size_t(y) * size_t(width_) + size_t(x)) * 4;
  return RGB(p[2], p[1], p[0]);
}

uint8_t TIcon::PixelAlpha(int32_t x, int32_t y) const {
  return pixels_[(size_t(y) * size_t(width_) + size_t(x)) * 4 + 3];
}

void TIcon::Draw(TCanvas& canvas, const TRect& rect) {
  if (GetEmpty()) return;
  const int64_t rw = int64_t(rect.right) - rect.left;
  const int64_t rh = int64_t(rect.bottom) - rect.top;
  if (rw <= 0 || rh <= 0) return;
  TBitmap& target = canvas.Bitmap();
  const int32_t x0 = std::max<int32_t>(rect.left, 0);
  const int32_t y0 = std::max<int32_t>(rect.top, 0);
  const int32_t x1 = std::min<int32_t>(rect.right, target.Width());
  const int32_t y1 = std::min<int32_t>(rect.bottom, target.Height());
  if (x0 >= x1 || y0 >= y1) return;
  const int bits = target.BitsPerPixel();
  const bool true_color = bits == 24 || bits == 32;
  if (true_color && canvas.OnChanging) canvas.OnChanging(&target);
  for (int32_t y = y0; y < y1; ++y) {
    const int64_t sy = (int64_t(y) - rect.top) * height_ / rh;
    const uint8_t* src_row = pixels_.data() + size_t(sy) * size_t(width_) * 4;
    uint8_t* dst_row = true_color ? target.ScanLine(y) : nullptr;
    for (int32_t x = x0; x < x1; ++x) {
      const int64_t sx = (int64_t(x) - rect.left) * width_ / rw;
      const uint8_t* p = src_row + size_t(sx) * 4;
      const unsigned a = p[3];
      if (a == 0) continue;
      uint8_t b = p[0], g = p[1], r = p[2];
      if (a != 255) {
        const TColor under = target.PixelColor(x, y);
        auto mix = [a](unsigned src, unsigned dst) {
          return uint8_t((src * a + dst * (255 - a) + 127) / 255);
        };
        b = mix(b, GetBValue(under));
        g = mix(g, GetGValue(under));
        r = mix(r, GetRValue(under));
      }
      if (true_color) {
        uint8_t* d = dst_row + size_t(x) * size_t(bits / 8);
        d[0] = b;
        d[1] = g;
        d[2] = r;
        if (bits == 32) d[3] = 0;  // as the canvas writes 32-bit pixels
      } else {
        // Indexed canvases store the nearest palette entry.
        canvas.SetPixel(x, y, RGB(r, g, b));
      }
    }
  }
  if (true_color) {
    if (canvas.OnChange) canvas.OnChange(&target);
    target.Changed(&target);
  }
}

void TIcon::CheckFileSignature(const uint8_t* data, size_t size) const {
  if (size < kDirHeaderSize) Invalid();
  const uint16_t reserved = GetLE16(data);
  const uint16_t type = GetLE16(data + 2);
  const uint16_t count = GetLE16(data + 4);
  if (reserved != 0 || (type != 1 && type != 2) || count == 0) Invalid();
}

void TIcon::LoadFromStream(TMemoryStream& stream) {
  // Read where the stream holds it: the stream outlives this call.
  const uint8_t* data = stream.Memory() + stream.Position();
  const size_t size = stream.Remaining();

  CheckFileSignature(data, size);
  const uint16_t count = GetLE16(data + 4);
  if (kDirHeaderSize + size_t(count) * kDirEntrySize > size) Invalid();

  ImageRef best;
  int best_index = -1;
  for (int i = 0; i < count; ++i) {
    const uint8_t* entry = data + kDirHeaderSize + size_t(i) * kDirEntrySize;
    const uint64_t bytes = GetLE32(entry + 8);
    const uint64_t offset = GetLE32(entry + 12);
    if (offset + bytes > size || bytes == 0) Invalid();
    const ImageRef ref = PeekImage(data + offset, size_t(bytes));
    const int64_t area = int64_t(ref.width) * ref.height;
    const int64_t best_area = int64_t(best.width) * best.height;
    if (best_index < 0 || area > best_area || (area == best_area && ref.bits > best.bits)) {
      best = ref;
      best_index = i;
    }
  }

  Decoded decoded;
  if (best.png)
    DecodePngImage(best, decoded);
  else
    DecodeBmpImage(best, decoded);

  width_ = decoded.width;
  height_ = decoded.height;
  pixels_ = std::move(decoded.bgra);
  file_.assign(data, data + size);  // kept for saving: copied only once the icon has decoded
  image_count_ = count;
  shown_image_ = best_index;
  stream.SetPosition(stream.Size());
  Changed(this);
}

void TIcon::SaveToStream(TMemoryStream& stream) {
  if (!file_.empty()) stream.WriteBuffer(file_.data(), file_.size());
}

}  // namespace fw
