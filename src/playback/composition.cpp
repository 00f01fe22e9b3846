/*
 * Composes GIF frames on a 24-bit bitmap, with a separate byte per pixel recording whether an
 * opaque frame pixel stands there. Reset comes first, since it sets the size, the background and
 * the coverage that the other steps index. A screen is then built forwards with DrawFrame, Clear,
 * Save and Restore, or backwards, where BeginBackwards opens every pixel and the Fix calls close
 * them from the latest frame to the earliest. Both directions ask FramePixels which pixels count,
 * so they leave out the same ones.
 */
#include "playback/composition.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/keyed_draw.h"

namespace fw {

Disposal DisposalOf(uint8_t value) {
  switch (value) {
    case DisposeToBackground:
      return Disposal::kBackground;
    case DisposeToPrevious:
    case 4:  // the third bit alone: read as "restore previous" by browsers
      return Disposal::kPrevious;
    default:  // 0, 1 and the undefined 5..7
      return Disposal::kKeep;
  }
}

// A frame without a code stream gives -1 even when it has a KeyColor; FramePixels then compares
// colours instead of indices.
int32_t TransparentIndexOf(TGIFFrame& frame) {
  if (frame.KeyColor() != clNone) return frame.HasCodeStream() ? frame.TransparentIndex() : -1;
  return frame.HasCodeStream() ? frame.TransparentIndexPastTable() : -1;
}

namespace {

// Which pixels of a frame's picture are left out, and the colour of the
// others, for the picture's depth.
class FramePixels {
 public:
  FramePixels(TGIFFrame& frame, TBitmap& picture) : picture_(picture), bits_(picture.BitsPerPixel()) {
    const int32_t index = TransparentIndexOf(frame);
    if (bits_ <= 8) {
      const TPalette palette = picture.GetPalette();
      // Entries past the end of a short palette become zero, so an 8-bit index from the picture
      // can be looked up without a bounds check.
      for (size_t i = 0; i < 256; ++i) {
        const TRGBQuad q = i < palette.size() ? palette[i] : TRGBQuad{};
        colours_[i] = {q.blue, q.green, q.red};
      }
    }
    if (index >= 0) {
      // With an index, only that palette entry is left out; another entry of the same colour is
      // still drawn.
      key_index_ = index;
    } else if (frame.KeyColor() != clNone) {
      // A picture not (yet) encoded has no colour table of its own: it is
      // keyed on the colour.
      const TColor rgb = ColorToRGB(frame.KeyColor());
      // Stored blue, green, red, the order in which Pixel builds its colour, so the two arrays
      // compare directly.
      key_colour_ = {GetBValue(rgb), GetGValue(rgb), GetRValue(rgb)};
      keyed_by_colour_ = true;
    }
  }

  // Writes the colour of pixel x of picture row `row` to out (blue, green,
  // red); false when the pixel is left out.
  bool Pixel(const uint8_t* row, int32_t x, uint8_t* out) const {
    std::array<uint8_t, 3> c;
    if (bits_ <= 8) {
      int32_t index;
      if (bits_ == 8) {
        index = row[x];
      } else if (bits_ == 4) {
        // The left pixel sits in the high half: byte 0xA3 gives 10 for even x and 3 for odd x.
        index = (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F;
      } else {
        // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
        index = (row[x >> 3] >> (7 - (x & 7))) & 0x01;
      }
      // Without a transparent index key_index_ is -1, which no index read above can equal.
      if (index == key_index_) return false;
      c = colours_[size_t(index)];
    } else {
      const uint8_t* p = row + size_t(x) * size_t(bits_ / 8);
      c = {p[0], p[1], p[2]};
    }
    if (keyed_by_colour_ && c == key_colour_) return false;
    // Written only after both key tests, so a left-out pixel keeps what the screen already had.
    std::memcpy(out, c.data(), 3);
    return true;
  }

 private:
  TBitmap& picture_;
  int bits_;
  int32_t key_index_ = -1;
  bool keyed_by_colour_ = false;
  std::array<uint8_t, 3> key_colour_{};
  std::array<std::array<uint8_t, 3>, 256> colours_{};
};

}  // namespace

void ComposedScreen::Reset(TBitmap& bitmap, int32_t width, int32_t height, TColor background) {
  bitmap_ = &bitmap;
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  if (bitmap.Width() != width_ || bitmap.Height() != height_ || bitmap.PixelFormat() != TPixelFormat::pf24bit) {
    bitmap.Allocate(width_, height_, TPixelFormat::pf24bit);
  }
  const TColor rgb = ColorToRGB(background);
  background_[0] = GetBValue(rgb);
  background_[1] = GetGValue(rgb);
  background_[2] = GetRValue(rgb);
  bitmap.Canvas().SetBrushColor(PaletteRelative(rgb));
  covered_.assign(size_t(width_) * size_t(height_), 0);
  // Clear reads the size, the background and covered_, so all three must be set by now.
  Clear(Rect(0, 0, width_, height_));
}

// Only the pointer to the caller's bitmap is dropped; the bitmap itself is not freed.
void ComposedScreen::Detach() {
  bitmap_ = nullptr;
  width_ = height_ = 0;
  covered_.clear();
  open_.clear();
  open_in_row_.clear();
  open_count_ = 0;
}

void ComposedScreen::Clear(const TRect& rect) {
  const int32_t x0 = std::max(rect.left, 0), x1 = std::min(rect.right, width_);
  const int32_t y0 = std::max(rect.top, 0), y1 = std::min(rect.bottom, height_);
  if (x0 >= x1 || y0 >= y1) return;
  for (int32_t y = y0; y < y1; ++y) {
    uint8_t* row = bitmap_->ScanLine(y);
    for (int32_t x = x0; x < x1; ++x) std::memcpy(row + 3 * size_t(x), background_, 3);
    std::fill_n(covered_.begin() + ptrdiff_t(size_t(y) * size_t(width_) + size_t(x0)), x1 - x0, 0);
  }
}

// Only pixels on the screen count towards the result: a frame lying wholly outside gives true, an
// empty picture false.
bool ComposedScreen::DrawFrame(TGIFFrame& frame) {
  TBitmap& picture = *frame.FrameBitmap();
  const int32_t fw = picture.Width(), fh = picture.Height();
  if (fw <= 0 || fh <= 0) return false;
  const FramePixels pixels(frame, picture);
  const TPoint o = frame.Offset();
  // Worked out in 64 bits because negating the smallest offset would overflow 32. With offset -3,
  // frame width 8 and screen width 10, x runs from 3 to 7 and lands on screen columns 0 to 4.
  const int32_t x0 = int32_t(std::max<int64_t>(0, -int64_t(o.x)));
  const int32_t x1 = int32_t(std::min<int64_t>(fw, int64_t(width_) - o.x));
  const int32_t y0 = int32_t(std::max<int64_t>(0, -int64_t(o.y)));
  const int32_t y1 = int32_t(std::min<int64_t>(fh, int64_t(height_) - o.y));
  bool all = true;
  for (int32_t y = y0; y < y1; ++y) {
    const uint8_t* source = picture.ScanLine(y);
    uint8_t* row = bitmap_->ScanLine(o.y + y);
    uint8_t* covered = covered_.data() + size_t(o.y + y) * size_t(width_);
    for (int32_t x = x0; x < x1; ++x) {
      if (pixels.Pixel(source, x, row + 3 * size_t(o.x + x))) {
        covered[o.x + x] = 1;
      } else {
        all = false;
      }
    }
  }
  return all;
}

ComposedScreen::Snapshot ComposedScreen::Save() const {
  Snapshot s;
  const uint8_t* bits = bitmap_->Bits();
  // Rows are taken in storage order, full stride included, so Restore can put them back with one
  // copy. A snapshot therefore fits only a screen of the size it was saved from.
  s.rows.assign(bits, bits + bitmap_->Stride() * size_t(height_));
  s.covered = covered_;
  return s;
}

void ComposedScreen::Restore(const Snapshot& snapshot) {
  std::memcpy(bitmap_->Bits(), snapshot.rows.data(), snapshot.rows.size());
  covered_ = snapshot.covered;
}

void ComposedScreen::BeginBackwards() {
  open_.assign(size_t(width_) * size_t(height_), 1);
  open_in_row_.assign(size_t(height_), width_);
  // Widened before multiplying, as the pixel count of a large screen may not fit 32 bits.
  open_count_ = int64_t(width_) * height_;
}

namespace {

// The part of a w x h rectangle at offset o that lies on a screen of
// width x height, in the rectangle's own coordinates: [x0, x1) x [y0, y1).
struct Clip {
  int32_t x0, x1, y0, y1;
  bool Empty() const { return x0 >= x1 || y0 >= y1; }
};

Clip ClipTo(TPoint o, int64_t w, int64_t h, int32_t width, int32_t height) {
  return {int32_t(std::max<int64_t>(0, -int64_t(o.x))), int32_t(std::min<int64_t>(w, int64_t(width) - o.x)),
          int32_t(std::max<int64_t>(0, -int64_t(o.y))), int32_t(std::min<int64_t>(h, int64_t(height) - o.y))};
}

}  // namespace

// Works in two passes: the first uses only the frame's stated size to look for an open pixel, the
// second fetches the picture and settles pixels. A transparent pixel stays open for an earlier
// frame to decide.
void ComposedScreen::FixFromFrame(TGIFFrame& frame) {
  if (open_count_ == 0) return;
  const TPoint o = frame.Offset();
  // Whether an open pixel lies under the frame, known without decoding it.
  Clip c = ClipTo(o, frame.FrameWidth(), frame.FrameHeight(), width_, height_);
  if (c.Empty()) return;
  bool any = false;
  for (int32_t y = c.y0; y < c.y1 && !any; ++y) {
    if (open_in_row_[size_t(o.y + y)] == 0) continue;
    const uint8_t* open = open_.data() + size_t(o.y + y) * size_t(width_) + size_t(o.x + c.x0);
    any = std::memchr(open, 1, size_t(c.x1 - c.x0)) != nullptr;
  }
  if (!any) return;
  TBitmap& picture = *frame.FrameBitmap();
  // Clipped again to the picture's real size, which bounds the reads below whatever size the frame
  // stated.
  c = ClipTo(o, picture.Width(), picture.Height(), width_, height_);
  if (c.Empty()) return;
  const FramePixels pixels(frame, picture);
  for (int32_t y = c.y0; y < c.y1; ++y) {
    const size_t sy = size_t(o.y + y);
    if (open_in_row_[sy] == 0) continue;
    const uint8_t* source = picture.ScanLine(y);
    uint8_t* row = bitmap_->ScanLine(int32_t(sy));
    uint8_t* open = open_.data() + sy * size_t(width_);
    uint8_t* covered = covered_.data() + sy * size_t(width_);
    int32_t fixed = 0;
    for (int32_t x = c.x0; x < c.x1; ++x) {
      const int32_t sx = o.x + x;
      // The open test must come first: Pixel writes to the screen, and on a closed pixel it would
      // overwrite the colour of a later frame.
      if (open[sx] && pixels.Pixel(source, x, row + 3 * size_t(sx))) {
        open[sx] = 0;
        covered[sx] = 1;
        ++fixed;
      }
    }
    // Both counts must match the open map: a row count of 0 skips the row, and a total of 0 ends
    // the backward walk.
    open_in_row_[sy] -= fixed;
    open_count_ -= fixed;
  }
}

// Closing these pixels keeps frames before the cleared one from showing through.
void ComposedScreen::FixCleared(const TRect& rect) {
  // Open pixels hold the background, not covered, already: they only close.
  const int32_t x0 = std::max(rect.left, 0), x1 = std::min(rect.right, width_);
  const int32_t y0 = std::max(rect.top, 0), y1 = std::min(rect.bottom, height_);
  if (x0 >= x1 || y0 >= y1) return;
  for (int32_t y = y0; y < y1; ++y) {
    if (open_in_row_[size_t(y)] == 0) continue;
    uint8_t* open = open_.data() + size_t(y) * size_t(width_);
    int32_t fixed = 0;
    for (int32_t x = x0; x < x1; ++x) {
      // Open bytes are 0 or 1, so their sum is the number of pixels closed here.
      fixed += open[x];
      open[x] = 0;
    }
    open_in_row_[size_t(y)] -= fixed;
    open_count_ -= fixed;
  }
}

void ComposedScreen::FixFromSnapshot(const Snapshot& snapshot) {
  for (int32_t y = 0; y < height_; ++y) {
    if (open_in_row_[size_t(y)] == 0) continue;
    const size_t first = size_t(y) * size_t(width_);
    uint8_t* row = bitmap_->ScanLine(y);
    // The snapshot holds the bitmap's rows as stored (bottom up).
    const uint8_t* kept = snapshot.rows.data() + (row - bitmap_->Bits());
    for (int32_t x = 0; x < width_; ++x) {
      if (!open_[first + size_t(x)]) continue;
      std::memcpy(row + 3 * size_t(x), kept + 3 * size_t(x), 3);
      // The saved coverage may be 0: the pixel then shows background, yet it is settled like the
      // others.
      covered_[first + size_t(x)] = snapshot.covered[first + size_t(x)];
      open_[first + size_t(x)] = 0;
    }
    open_in_row_[size_t(y)] = 0;
  }
  open_count_ = 0;
}

}  // namespace fw
