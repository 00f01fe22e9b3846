// TCanvas: filling, drawing and nearest-neighbour stretching on a bitmap's
// pixels, and pixel access by colour.
#include <algorithm>
#include <array>
#include <vector>

#include "platform/bitmap.h"
#include "platform/dib_pixels.h"

namespace fw {

using dib::DrawColor;
using dib::FillRow;
using dib::GetColor;
using dib::IndexColor;
using dib::NearestIndex;
using dib::PutRgb;
using dib::SameColors;

namespace {

// The pixels of one bitmap as the drawing code reads or writes them.
struct View {
  uint8_t* bits;
  size_t stride;
  int32_t width;
  int32_t height;
  int bpp;
  const TPalette* palette;
  uint8_t* Row(int32_t y) const { return bits + size_t(height - 1 - y) * stride; }
};

// Nearest-neighbour copy of the source rectangle s of src into the
// destination rectangle d of dst, clipped to dst. A destination pixel takes
// the source pixel under its centre; pixels whose source lies outside the
// source bitmap are left alone, and so are pixels of the key colour when
// keyed.
void StretchCopy(const View& dst, const TRect& d, const View& src, const TRect& s, bool keyed,
                 TColor key) {
  // 64-bit sizes: a rectangle may span more than an int32 can hold.
  const int64_t dw = int64_t(d.right) - d.left, dh = int64_t(d.bottom) - d.top;
  const int64_t sw = int64_t(s.right) - s.left, sh = int64_t(s.bottom) - s.top;
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
  const int32_t x0 = std::max<int32_t>(d.left, 0), x1 = std::min<int32_t>(d.right, dst.width);
  const int32_t y0 = std::max<int32_t>(d.top, 0), y1 = std::min<int32_t>(d.bottom, dst.height);
  if (x0 >= x1 || y0 >= y1) return;
  // Source coordinate under the centre of destination pixel i of n; the
  // product needs more than 64 bits for extreme rectangles.
  auto source_of = [](int64_t i, int64_t origin, int64_t size, int64_t n) {
    return origin + int64_t((__int128(2 * i + 1) * size) / (2 * __int128(n)));
  };

  std::vector<int64_t> sx(size_t(x1 - x0));
  for (int32_t x = x0; x < x1; ++x) sx[size_t(x - x0)] = source_of(int64_t(x) - d.left, s.left, sw, dw);

  // Indexed sources go through per-index tables; an indexed destination with
  // the same colours keeps the indices.
  const bool src_indexed = src.bpp <= 8, dst_indexed = dst.bpp <= 8;
  std::array<TColor, 256> src_colors{};
  std::array<uint8_t, 256> index_map{};
  std::array<bool, 256> skip{};
  if (src_indexed) {
    const bool same = dst_indexed && SameColors(*src.palette, *dst.palette);
    NearestIndex nearest(*dst.palette, dst_indexed ? dst.bpp : 8, false);
    for (int i = 0; i < (1 << src.bpp); ++i) {
      src_colors[i] = IndexColor(*src.palette, uint8_t(i));
      skip[i] = keyed && src_colors[i] == key;
      if (dst_indexed) index_map[i] = same ? uint8_t(i) : nearest(src_colors[i]);
    }
  }
  NearestIndex nearest(*dst.palette, dst_indexed ? dst.bpp : 8, dst_indexed && !src_indexed);

  for (int32_t y = y0; y < y1; ++y) {
    const int64_t syy = source_of(int64_t(y) - d.top, s.top, sh, dh);
    if (syy < 0 || syy >= src.height) continue;
    const uint8_t* srow = src.Row(int32_t(syy));
    uint8_t* drow = dst.Row(y);
    for (int32_t x = x0; x < x1; ++x) {
      const int64_t sxx64 = sx[size_t(x - x0)];
      if (sxx64 < 0 || sxx64 >= src.width) continue;
      const int32_t sxx = int32_t(sxx64);
      if (src_indexed) {
        const uint8_t index = PackedIndex(srow, sxx, src.bpp);
        if (skip[index]) continue;
        if (dst_indexed) {
          SetPackedIndex(drow, x, dst.bpp, index_map[index]);
        } else {
          PutRgb(drow, x, dst.bpp, src_colors[index]);
        }
      } else {
        const TColor c = GetColor(srow, sxx, src.bpp, *src.palette);
        if (keyed && c == key) continue;
        if (dst_indexed) {
          SetPackedIndex(drow, x, dst.bpp, nearest(c));
        } else {
          PutRgb(drow, x, dst.bpp, c);
        }
      }
    }
  }
}

View ViewOf(uint8_t* bits, size_t stride, int32_t w, int32_t h, int bpp, const TPalette& pal) {
  return View{bits, stride, w, h, bpp, &pal};
}

}  // namespace

void TCanvas::FillRect(const TRect& r) {
  TBitmap& b = owner_;
  const int32_t x0 = std::max<int32_t>(r.left, 0), x1 = std::min<int32_t>(r.right, b.width_);
  const int32_t y0 = std::max<int32_t>(r.top, 0), y1 = std::min<int32_t>(r.bottom, b.height_);
  if (x0 >= x1 || y0 >= y1) return;
  if (OnChanging) OnChanging(&b);
  const int bits = b.BitsPerPixel();
  const TColor rgb = DrawColor(brush_color_);
  const uint8_t index = bits <= 8 ? NearestIndex(b.palette_, bits, false)(rgb) : 0;
  for (int32_t y = y0; y < y1; ++y) FillRow(b.ScanLine(y), x0, x1, bits, rgb, index);
  if (OnChange) OnChange(&b);
  b.Changed(&b);
}

void TCanvas::Draw(int32_t x, int32_t y, TGraphic& graphic) {
  if (auto* bitmap = dynamic_cast<TBitmap*>(&graphic)) {
    // A stretch draw at the bitmap's own size is a plain copy; it also
    // honours the bitmap's Transparent property.
    StretchDraw(Rect(x, y, int32_t(int64_t(x) + bitmap->width_), int32_t(int64_t(y) + bitmap->height_)),
                *bitmap);
    return;
  }
  graphic.Draw(*this, Rect(x, y, x + graphic.Width(), y + graphic.Height()));
}

void TCanvas::StretchDraw(const TRect& r, TGraphic& graphic) {
  auto* bitmap = dynamic_cast<TBitmap*>(&graphic);
  if (bitmap == nullptr) {
    graphic.Draw(*this, r);
    return;
  }
  if (bitmap->GetEmpty() || owner_.GetEmpty()) return;
  // A transparent bitmap leaves out the pixels of its transparent colour.
  const bool keyed = bitmap->GetTransparent();
  const TColor key = keyed ? DrawColor(bitmap->TransparentColor()) : 0;
  TBitmap& b = owner_;
  if (OnChanging) OnChanging(&b);
  const TRect src = Rect(0, 0, bitmap->width_, bitmap->height_);
  const View dst = ViewOf(b.bits_.Data(), b.stride_, b.width_, b.height_, b.BitsPerPixel(), b.palette_);
  if (bitmap == &b) {
    // Drawing a bitmap onto itself reads from a snapshot.
    const PageBlock copy = PageBlock::CopyOf(b.bits_.Data(), b.bits_.Size());
    const TPalette pal = b.palette_;
    StretchCopy(dst, r, ViewOf(const_cast<uint8_t*>(copy.Data()), b.stride_, b.width_, b.height_, b.BitsPerPixel(), pal), src, keyed, key);
  } else {
    StretchCopy(dst, r,
                ViewOf(bitmap->bits_.Data(), bitmap->stride_, bitmap->width_, bitmap->height_,
                       bitmap->BitsPerPixel(), bitmap->palette_),
                src, keyed, key);
  }
  if (OnChange) OnChange(&b);
  b.Changed(&b);
}

void TCanvas::CopyRect(const TRect& dest, TBitmap& source, const TRect& src) {
  TBitmap& b = owner_;
  if (source.GetEmpty() || b.GetEmpty()) return;
  if (OnChanging) OnChanging(&b);
  const View dst = ViewOf(b.bits_.Data(), b.stride_, b.width_, b.height_, b.BitsPerPixel(), b.palette_);
  if (&source == &b) {
    const PageBlock copy = PageBlock::CopyOf(b.bits_.Data(), b.bits_.Size());
    const TPalette pal = b.palette_;
    StretchCopy(dst, dest, ViewOf(const_cast<uint8_t*>(copy.Data()), b.stride_, b.width_, b.height_, b.BitsPerPixel(), pal), src, false, 0);
  } else {
    StretchCopy(dst, dest,
                ViewOf(source.bits_.Data(), source.stride_, source.width_, source.height_,
                       source.BitsPerPixel(), source.palette_),
                src, false, 0);
  }
  if (OnChange) OnChange(&b);
  b.Changed(&b);
}

TColor TCanvas::Pixel(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= owner_.width_ || y >= owner_.height_) return clNone;
  return owner_.PixelColor(x, y);
}

void TCanvas::SetPixel(int32_t x, int32_t y, TColor c) {
  TBitmap& b = owner_;
  if (x < 0 || y < 0 || x >= b.width_ || y >= b.height_) return;
  if (OnChanging) OnChanging(&b);
  const int bits = b.BitsPerPixel();
  const TColor rgb = DrawColor(c);
  if (bits <= 8) {
    SetPackedIndex(b.ScanLine(y), x, bits, NearestIndex(b.palette_, bits, false)(rgb));
  } else {
    PutRgb(b.ScanLine(y), x, bits, rgb);
  }
  if (OnChange) OnChange(&b);
  b.Changed(&b);
}

bool TCanvas::TryLock() {
  if (!mutex_.try_lock()) return false;
  ++lock_count_;
  return true;
}

}  // namespace fw
