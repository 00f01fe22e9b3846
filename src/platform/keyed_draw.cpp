#include "platform/keyed_draw.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <span>
#include <vector>

#include "platform/dib_pixels.h"
#include "platform/pixels.h"

namespace fw {

namespace {

using dib::QuadColor;
using dib::SameColors;

// Marks a destination pixel that keeps its colour (key colour, or a source
// pixel outside the source bitmap). Encoded pixels are at most 0x00FFFFFF.
constexpr uint32_t kSkip = 0xFFFFFFFFu;

// Rectangles in 64 bits, half-open, so that adding offsets and sizes that
// come from 32-bit callers can never wrap.
struct Box {
  int64_t left, top, right, bottom;
  bool Empty() const { return left >= right || top >= bottom; }
};

Box Intersect(const Box& a, const Box& b) {
  return Box{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
             std::min(a.bottom, b.bottom)};
}

Box ToBox(const TRect& r) { return Box{r.left, r.top, r.right, r.bottom}; }

int32_t Saturate(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Nearest-neighbour: destination pixel i of n takes the source pixel its
// centre falls on, s0 + floor((i + 1/2) * sn / n). Sizes reach 2^33 here, so
// the product needs more than 64 bits.
inline int64_t MapToSource(int64_t i, int64_t n, int64_t s0, int64_t sn) {
  using U = unsigned __int128;
  return s0 + int64_t((U(uint64_t(2 * i + 1)) * U(uint64_t(sn))) / U(uint64_t(2 * n)));
}

// Colour to palette index: the exact entry first, else the nearest one by
// squared distance (the lowest index on a tie). The last answer is cached,
// since neighbouring pixels mostly share a colour.
class PaletteMatcher {
 public:
  PaletteMatcher(const TPalette& palette, int bits)
      : entries_(palette.data(), std::min<size_t>(palette.size(), size_t(1) << bits)) {}

  uint32_t Index(TColor c) {
    if (c == last_color_) return last_index_;
    last_color_ = c;
    last_index_ = NearestPaletteIndex(entries_, c);
    return last_index_;
  }

 private:
  std::span<const TRGBQuad> entries_;
  TColor last_color_ = kSkip;
  uint32_t last_index_ = 0;
};

// How a colour is stored in the destination: itself (0x00BBGGRR) for true
// colour, a palette index for indexed bitmaps.
class Encoder {
 public:
  Encoder(const TPalette& palette, int bits) : indexed_(bits <= 8), matcher_(palette, bits) {}
  uint32_t Encode(TColor c) { return indexed_ ? matcher_.Index(c) : c; }

 private:
  bool indexed_;
  PaletteMatcher matcher_;
};

struct BltRequest {
  Box dest;      // destination rectangle, canvas coordinates
  Box clip;      // canvas rectangle outside which nothing changes
  Box src;       // source rectangle, bitmap coordinates
  const TPalette* palette = nullptr;
  bool keyed = false;
  TColor key = 0;  // RGB, compared when keyed
  // An indexed source keyed on this palette index (when >= 0) instead of on
  // the colour: entries of the same colour as the key's stay opaque.
  int32_t key_index = -1;
};

// The bytes of a true-colour pixel (blue, green, red, 0) as one word in
// memory order, so that a pixel is stored with one copy. The 0 byte keeps
// every such word apart from kSkip.
uint32_t PixelWord(uint32_t rgb) {
  const uint8_t bytes[4] = {GetBValue(rgb), GetGValue(rgb), GetRValue(rgb), 0};
  uint32_t word;
  std::memcpy(&word, bytes, 4);
  return word;
}

// Rows of an 8-bit source onto 24- or 32-bit destination rows: the per-tick
// path of the animator. words gives the pixel word of each index, kSkip for
// the key; a contiguous run (no stretching across x) walks the source row.
template <int kBytes>
void IndexedRowToTrueColor(const uint8_t* srow, const int32_t* xmap, int64_t k0, int64_t k1,
                           bool contiguous, const uint32_t* words, uint8_t* wrow) {
  uint8_t* p = wrow + k0 * kBytes;
  if (contiguous) {
    const uint8_t* s = srow + xmap[k0];
    for (int64_t k = k0; k < k1; ++k, p += kBytes) {
      const uint32_t v = words[*s++];
      if (v != kSkip) std::memcpy(p, &v, kBytes);
    }
  } else {
    for (int64_t k = k0; k < k1; ++k, p += kBytes) {
      const uint32_t v = words[srow[xmap[k]]];
      if (v != kSkip) std::memcpy(p, &v, kBytes);
    }
  }
}

// Fills vals[k0..k1) with the encoded colours of one source row.
void FetchRow(const uint8_t* srow, int src_bits, const int32_t* xmap, int64_t k0, int64_t k1,
              const uint32_t* lut, bool keyed, TColor key, Encoder& encoder, uint32_t* vals) {
  switch (src_bits) {
    case 1:
      for (int64_t k = k0; k < k1; ++k) {
        const int32_t x = xmap[k];
        vals[k] = lut[PackedIndex(srow, x, 1)];
      }
      break;
    case 4:
      for (int64_t k = k0; k < k1; ++k) {
        const int32_t x = xmap[k];
        vals[k] = lut[PackedIndex(srow, x, 4)];
      }
      break;
    case 8:
      for (int64_t k = k0; k < k1; ++k) vals[k] = lut[srow[xmap[k]]];
      break;
    default: {
      const int bytes = src_bits / 8;  // 3 or 4: blue, green, red (, unused)
      for (int64_t k = k0; k < k1; ++k) {
        const uint8_t* p = srow + size_t(xmap[k]) * bytes;
        const TColor c = RGB(p[2], p[1], p[0]);
        vals[k] = (keyed && c == key) ? kSkip : encoder.Encode(c);
      }
      break;
    }
  }
}

// Writes vals[k0..k1) into a work row whose byte 0 is destination byte
// first_byte; vals[k] belongs to destination pixel x0 + k.
void StoreRow(const uint32_t* vals, int64_t k0, int64_t k1, int dst_bits, int64_t x0,
              int64_t first_byte, uint8_t* wrow) {
  switch (dst_bits) {
    case 1:
      for (int64_t k = k0; k < k1; ++k) {
        if (vals[k] == kSkip) continue;
        const int64_t x = x0 + k;
        uint8_t& b = wrow[(x >> 3) - first_byte];
        const uint8_t bit = uint8_t(0x80 >> (x & 7));
        b = (vals[k] & 1) ? uint8_t(b | bit) : uint8_t(b & ~bit);
      }
      break;
    case 4:
      for (int64_t k = k0; k < k1; ++k) {
        if (vals[k] == kSkip) continue;
        const int64_t x = x0 + k;
        uint8_t& b = wrow[(x >> 1) - first_byte];
        const uint8_t v = uint8_t(vals[k] & 0x0F);
        b = (x & 1) ? uint8_t((b & 0xF0) | v) : uint8_t((b & 0x0F) | (v << 4));
      }
      break;
    case 8:
      for (int64_t k = k0; k < k1; ++k)
        if (vals[k] != kSkip) wrow[k] = uint8_t(vals[k]);
      break;
    default: {
      const int bytes = dst_bits / 8;
      for (int64_t k = k0; k < k1; ++k) {
        const uint32_t v = vals[k];
        if (v == kSkip) continue;
        uint8_t* p = wrow + k * bytes;
        p[0] = uint8_t(v >> 16);
        p[1] = uint8_t(v >> 8);
        p[2] = uint8_t(v);
        if (bytes == 4) p[3] = 0;
      }
      break;
    }
  }
}

// The keyed (or plain, when !keyed) nearest-neighbour blit. Only destination
// pixels inside dest, clip and the bitmap are touched; the changed rows are
// composed in a work buffer and copied back in one piece at the end.
void Blt(TCanvas& canvas, TBitmap& source, const BltRequest& req) {
  TBitmap& dst = canvas.Bitmap();
  const int64_t dw = req.dest.right - req.dest.left;
  const int64_t dh = req.dest.bottom - req.dest.top;
  const int64_t sw = req.src.right - req.src.left;
  const int64_t sh = req.src.bottom - req.src.top;
  if (dw < 1 || dh < 1 || sw < 1 || sh < 1) return;
  if (source.Empty() || dst.Empty()) return;
  const int64_t src_w = source.Width();
  const int64_t src_h = source.Height();

  const Box bounds{0, 0, dst.Width(), dst.Height()};
  const Box area = Intersect(Intersect(req.dest, req.clip), bounds);
  if (area.Empty()) return;
  const int64_t n = area.right - area.left;
  const int64_t rows = area.bottom - area.top;

  // Source column of every visible destination column. The mapping never
  // decreases, so the columns that fall inside the source form one run k0..k1.
  std::vector<int32_t> xmap(size_t(n), 0);
  int64_t k0 = n, k1 = n;
  for (int64_t k = 0; k < n; ++k) {
    const int64_t s = MapToSource(area.left + k - req.dest.left, dw, req.src.left, sw);
    if (s < 0) continue;
    if (s >= src_w) {
      k1 = k;
      break;
    }
    if (k0 == n) k0 = k;
    xmap[size_t(k)] = int32_t(s);
  }
  if (k0 >= k1) return;
  bool contiguous = true;
  for (int64_t k = k0 + 1; k < k1 && contiguous; ++k)
    contiguous = xmap[size_t(k)] == xmap[size_t(k - 1)] + 1;

  const int src_bits = source.BitsPerPixel();
  const int dst_bits = dst.BitsPerPixel();
  const TPalette dst_palette = dst_bits <= 8 ? dst.GetPalette() : TPalette{};
  Encoder encoder(dst_palette, dst_bits);
  const TColor key = req.key & 0x00FFFFFF;

  // Indexed sources: the encoded colour of every index, kSkip for the key.
  // Indices beyond the palette read as black. An indexed destination with the
  // same colours keeps the indices, so that entries of equal colour stay apart.
  std::vector<uint32_t> lut;
  if (src_bits <= 8) {
    const TPalette own = req.palette ? TPalette{} : source.GetPalette();
    const TPalette& pal = req.palette ? *req.palette : own;
    const bool same = dst_bits <= 8 && SameColors(pal, dst_palette);
    lut.resize(size_t(1) << src_bits);
    for (size_t i = 0; i < lut.size(); ++i) {
      const TColor c = i < pal.size() ? QuadColor(pal[i]) : clBlack;
      const bool left_out = req.key_index >= 0 ? int64_t(i) == req.key_index : c == key;
      if (req.keyed && left_out)
        lut[i] = kSkip;
      else
        lut[i] = (same && i < pal.size()) ? uint32_t(i) : encoder.Encode(c);
    }
  }

  // Work rows span whole destination bytes; bits of 1- and 4-bit pixels at
  // either end that lie outside the area come from the copy of the row.
  const int64_t first_byte = (area.left * dst_bits) / 8;
  const int64_t end_byte = (area.right * dst_bits + 7) / 8;
  const size_t row_bytes = size_t(end_byte - first_byte);
  std::unique_ptr<uint8_t[]> work(new uint8_t[row_bytes * size_t(rows)]);
  for (int64_t r = 0; r < rows; ++r)
    std::memcpy(work.get() + size_t(r) * row_bytes,
                dst.ScanLine(int32_t(area.top + r)) + first_byte, row_bytes);

  const bool fast = src_bits == 8 && (dst_bits == 24 || dst_bits == 32);
  if (fast)
    for (uint32_t& v : lut)
      if (v != kSkip) v = PixelWord(v);
  std::vector<uint32_t> vals(fast ? 0 : size_t(n));
  int64_t fetched_row = -1;
  for (int64_t r = 0; r < rows; ++r) {
    const int64_t sy = MapToSource(area.top + r - req.dest.top, dh, req.src.top, sh);
    if (sy < 0 || sy >= src_h) continue;
    const uint8_t* srow = source.ScanLine(int32_t(sy));
    uint8_t* wrow = work.get() + size_t(r) * row_bytes;
    if (fast) {
      if (dst_bits == 32)
        IndexedRowToTrueColor<4>(srow, xmap.data(), k0, k1, contiguous, lut.data(), wrow);
      else
        IndexedRowToTrueColor<3>(srow, xmap.data(), k0, k1, contiguous, lut.data(), wrow);
      continue;
    }
    // Enlarged rows repeat the same source row: fetch it once.
    if (sy != fetched_row) {
      FetchRow(srow, src_bits, xmap.data(), k0, k1, lut.data(), req.keyed, key, encoder,
               vals.data());
      fetched_row = sy;
    }
    StoreRow(vals.data(), k0, k1, dst_bits, area.left, first_byte, wrow);
  }

  if (canvas.OnChanging) canvas.OnChanging(&dst);
  for (int64_t r = 0; r < rows; ++r)
    std::memcpy(dst.ScanLine(int32_t(area.top + r)) + first_byte,
                work.get() + size_t(r) * row_bytes, row_bytes);
  if (canvas.OnChange) canvas.OnChange(&dst);
  dst.Changed(&dst);
}

// Locks a bitmap's canvas and detaches its change-pending handler, so that
// reading the bitmap for drawing does not count as a change; both are put
// back when the scope ends, by a throw too. The handler is taken only while
// the lock is held, so another thread never sees it missing.
class DetachedCanvas {
 public:
  explicit DetachedCanvas(TCanvas& canvas) : canvas_(canvas) {
    canvas_.Lock();
    saved_ = std::move(canvas_.OnChanging);
    canvas_.OnChanging = nullptr;
  }
  ~DetachedCanvas() {
    canvas_.OnChanging = std::move(saved_);
    canvas_.Unlock();
  }
  DetachedCanvas(const DetachedCanvas&) = delete;
  DetachedCanvas& operator=(const DetachedCanvas&) = delete;

 private:
  TCanvas& canvas_;
  TNotifyEvent saved_;
};

// Sets a control's paint-copy state for a scope; cleared by a throw too.
class PaintCopyScope {
 public:
  explicit PaintCopyScope(PaintableControl& control) : control_(control) {
    control_.SetPaintCopy(true);
  }
  ~PaintCopyScope() { control_.SetPaintCopy(false); }
  PaintCopyScope(const PaintCopyScope&) = delete;
  PaintCopyScope& operator=(const PaintCopyScope&) = delete;

 private:
  PaintableControl& control_;
};

TRect ToRect(const Box& b) {
  if (b.Empty()) return TRect{};
  return Rect(Saturate(b.left), Saturate(b.top), Saturate(b.right), Saturate(b.bottom));
}

// The target moved by an offset and narrowed to a clip in the new coordinates.
PaintTarget Narrow(const PaintTarget& t, int64_t offset_x, int64_t offset_y, const Box& local) {
  const int64_t ox = int64_t(t.origin.x) + offset_x;
  const int64_t oy = int64_t(t.origin.y) + offset_y;
  const Box moved{local.left + ox, local.top + oy, local.right + ox, local.bottom + oy};
  return PaintTarget{t.canvas, TPoint{Saturate(ox), Saturate(oy)},
                     ToRect(Intersect(ToBox(t.clip), moved))};
}

Box Moved(const TRect& r, const TPoint& origin) {
  return Box{int64_t(r.left) + origin.x, int64_t(r.top) + origin.y, int64_t(r.right) + origin.x,
             int64_t(r.bottom) + origin.y};
}

}  // namespace

TColor PaletteRelative(TColor color) { return ColorToRGB(color) | kPaletteRelativeFlag; }

void StretchDrawKeyedRect(TCanvas& dest, int32_t x, int32_t y, int32_t w, int32_t h,
                          const TRect& src, TBitmap& bmp, TColor key) {
  StretchDrawKeyed(dest, bmp, key, x, y, w, h, src.left, src.top,
                   Saturate(int64_t(src.right) - src.left), Saturate(int64_t(src.bottom) - src.top));
}

namespace {

// A destination width or height below 1 takes the bitmap's; a source
// rectangle without area is the whole bitmap.
void DefaultStretchArea(TBitmap& bmp, int32_t& dw, int32_t& dh, int32_t& sx, int32_t& sy, int32_t& sw,
                        int32_t& sh) {
  if (dw < 1) dw = bmp.Width();
  if (dh < 1) dh = bmp.Height();
  if (sw < 1 || sh < 1) {
    sx = 0;
    sy = 0;
    sw = bmp.Width();
    sh = bmp.Height();
  }
}

BltRequest StretchRequest(int32_t dx, int32_t dy, int32_t dw, int32_t dh, int32_t sx, int32_t sy, int32_t sw,
                          int32_t sh) {
  BltRequest req;
  req.dest = Box{dx, dy, int64_t(dx) + dw, int64_t(dy) + dh};
  req.clip = Box{INT64_MIN, INT64_MIN, INT64_MAX, INT64_MAX};
  req.src = Box{sx, sy, int64_t(sx) + sw, int64_t(sy) + sh};
  return req;
}

}  // namespace

void StretchDrawKeyed(TCanvas& dest, TBitmap& bmp, TColor key, int32_t dx, int32_t dy,
                      int32_t dw, int32_t dh, int32_t sx, int32_t sy, int32_t sw, int32_t sh) {
  if (bmp.Empty()) return;
  DefaultStretchArea(bmp, dw, dh, sx, sy, sw, sh);
  // Stretching is always nearest-neighbour here (rows and columns dropped,
  // never blended), so there is no stretch mode to choose.
  DetachedCanvas hold(bmp.Canvas());

  const BltRequest req = StretchRequest(dx, dy, dw, dh, sx, sy, sw, sh);
  if (key == clNone) {
    Blt(dest, bmp, req);
    return;
  }
  if (key == clDefault) key = bmp.PixelColor(0, bmp.Height() - 1);
  // A black-and-white bitmap is keyed on its own key colour like any other:
  // a key of black leaves out the black pixels, not the white ones.
  const TPalette palette = bmp.GetPalette();
  MaskedStretchBlt(dest, dx, dy, dw, dh, bmp, sx, sy, sw, sh, &palette, ColorToRGB(key));
}

void StretchDrawKeyedIndex(TCanvas& dest, int32_t x, int32_t y, int32_t w, int32_t h,
                           const TRect& src, TBitmap& bmp, int32_t key_index, TColor key) {
  if (bmp.Empty()) return;
  if (key_index < 0 || bmp.BitsPerPixel() > 8 || key_index >= (int32_t(1) << bmp.BitsPerPixel())) {
    StretchDrawKeyedRect(dest, x, y, w, h, src, bmp, key);
    return;
  }
  int32_t sx = src.left, sy = src.top;
  int32_t sw = Saturate(int64_t(src.right) - src.left), sh = Saturate(int64_t(src.bottom) - src.top);
  DefaultStretchArea(bmp, w, h, sx, sy, sw, sh);
  DetachedCanvas hold(bmp.Canvas());
  BltRequest req = StretchRequest(x, y, w, h, sx, sy, sw, sh);
  req.keyed = true;
  req.key_index = key_index;
  Blt(dest, bmp, req);
}

void MaskedStretchBlt(TCanvas& dest, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                      TBitmap& source, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                      const TPalette* palette, TColor key) {
  BltRequest req;
  req.dest = Box{dx, dy, int64_t(dx) + dw, int64_t(dy) + dh};
  req.clip = Box{INT64_MIN, INT64_MIN, INT64_MAX, INT64_MAX};
  req.src = Box{sx, sy, int64_t(sx) + sw, int64_t(sy) + sh};
  req.palette = palette;
  req.keyed = true;
  req.key = ColorToRGB(key);
  Blt(dest, source, req);
}

PaintTarget PaintTarget::Whole(TCanvas& canvas) {
  TBitmap& b = canvas.Bitmap();
  return PaintTarget{canvas, TPoint{0, 0}, Rect(0, 0, b.Width(), b.Height())};
}

PaintTarget PaintTarget::Narrowed(TPoint offset, const TRect& local_clip) const {
  return Narrow(*this, offset.x, offset.y, ToBox(local_clip));
}

void PaintTarget::FillRect(const TRect& r, TColor color) const {
  const Box area = Intersect(Moved(r, origin), ToBox(clip));
  if (area.Empty()) return;
  struct BrushScope {
    TCanvas& c;
    TColor saved;
    ~BrushScope() { c.SetBrushColor(saved); }
  } brush{canvas, canvas.BrushColor()};
  canvas.SetBrushColor(color);
  canvas.FillRect(ToRect(area));
}

void PaintTarget::CopyRect(const TRect& dest, TBitmap& source, const TRect& src) const {
  BltRequest req;
  req.dest = Moved(dest, origin);
  req.clip = ToBox(clip);
  req.src = ToBox(src);
  Blt(canvas, source, req);
}

void PaintParentBackground(PaintableControl& control, TCanvas& canvas) {
  PaintParentBackground(control, PaintTarget::Whole(canvas));
}

void PaintParentBackground(PaintableControl& control, const PaintTarget& target) {
  PaintableControl* parent = control.Parent();
  if (!parent) return;
  PaintCopyScope parent_copy(*parent);
  const TRect bounds = control.BoundsRect();
  const Box own = ToBox(bounds);

  // The parent paints in its client coordinates: shift them so that the
  // control's top-left corner lands on the target's origin.
  const PaintTarget behind =
      Narrow(target, -int64_t(bounds.left), -int64_t(bounds.top), ToBox(parent->ClientRect()));
  parent->EraseBackground(behind);
  parent->Paint(behind);

  // Earlier windowless siblings lie beneath the control and show through it;
  // windowed ones paint their own windows, later ones lie above it.
  const int count = parent->ControlCount();
  for (int i = 0; i < count; ++i) {
    PaintableControl* child = parent->Controls(i);
    if (child == &control) break;
    if (!child || !child->Visible() || !child->Windowless()) continue;
    const TRect cb = child->BoundsRect();
    if (Intersect(ToBox(cb), own).Empty()) continue;
    PaintCopyScope child_copy(*child);
    const PaintTarget sibling =
        Narrow(target, int64_t(cb.left) - bounds.left, int64_t(cb.top) - bounds.top,
               Box{0, 0, int64_t(cb.right) - cb.left, int64_t(cb.bottom) - cb.top});
    child->Paint(sibling);
  }
}

}  // namespace fw
