// Keyed (see-through) drawing: a bitmap drawn, stretched or not, with every
// pixel of one key colour left out so that the canvas shows through; and the
// painting of whatever lies behind a windowless control, so that a control
// with see-through parts can draw its own background.
#pragma once

#include <cstdint>

#include "platform/bitmap.h"
#include "platform/color.h"
#include "platform/graphics.h"

namespace fw {

// The colour turned into RGB with the palette-relative flag (0x02000000)
// added. Drawing ignores the flag: colours are compared as plain RGB.
TColor PaletteRelative(TColor color);

// StretchDrawKeyed with the source rectangle's left, top, width and height.
void StretchDrawKeyedRect(TCanvas& dest, int32_t x, int32_t y, int32_t w, int32_t h,
                          const TRect& src, TBitmap& bmp, TColor key);

// Draws the source rectangle of the bitmap stretched (nearest-neighbour) into
// the destination rectangle, leaving out every pixel of the key colour.
// - A destination width or height below 1 becomes the bitmap's own; a source
//   width or height below 1 makes the source the whole bitmap.
// - clNone: nothing is left out, a plain stretched copy.
// - clDefault: the key is the colour of the bitmap's bottom-left pixel.
// - A monochrome bitmap is keyed on the key colour like any other bitmap.
// For the duration the bitmap's canvas is locked and its OnChanging handler
// detached; both are put back on every exit, a throw included.
void StretchDrawKeyed(TCanvas& dest, TBitmap& bmp, TColor key, int32_t dx, int32_t dy,
                      int32_t dw, int32_t dh, int32_t sx, int32_t sy, int32_t sw, int32_t sh);

// StretchDrawKeyedRect for a bitmap of 1, 4 or 8 bits per pixel keyed on
// one palette index: exactly the pixels of that index are left out, also
// when other entries hold the same colour. A negative index, an index the
// bitmap's depth cannot hold, or a bitmap of more than 8 bits per pixel is
// keyed on the colour `key` instead (StretchDrawKeyedRect).
void StretchDrawKeyedIndex(TCanvas& dest, int32_t x, int32_t y, int32_t w, int32_t h,
                           const TRect& src, TBitmap& bmp, int32_t key_index, TColor key);

// The keyed blit itself: the source rectangle of the source bitmap stretched
// into the destination rectangle of the canvas; a destination pixel changes
// only where the source pixel it comes from is not the RGB key. Indexed source
// pixels are looked up in the palette (null: the source's own palette) and
// compared as RGB; the key's flag byte is ignored. Destination pixels whose
// source pixel lies outside the source bitmap keep their colour. Writes are
// clipped to the destination bitmap; the result is composed in a work buffer
// and reaches the destination in one final copy, so the source may be the
// destination's own bitmap. Non-positive sizes draw nothing. As with every
// canvas drawing operation, the destination canvas's OnChanging is raised
// before the final copy, then its OnChange and the bitmap's change
// notification after it (only when the rectangles leave something to draw).
void MaskedStretchBlt(TCanvas& dest, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                      TBitmap& source, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                      const TPalette* palette, TColor key);

// Where a control paints: a canvas, the canvas position of the painter's own
// (0, 0), and the canvas rectangle outside which nothing may change. The
// drawing operations take coordinates of the painter.
struct PaintTarget {
  TCanvas& canvas;
  TPoint origin;
  TRect clip;

  // The whole canvas, origin at its top-left corner.
  static PaintTarget Whole(TCanvas& canvas);

  // A target whose (0, 0) lies at offset in this target's coordinates and
  // whose clip is this clip narrowed to local_clip (in the new coordinates).
  PaintTarget Narrowed(TPoint offset, const TRect& local_clip) const;

  // Fills the rectangle with the colour.
  void FillRect(const TRect& r, TColor color) const;
  // Copies the source rectangle of the bitmap into the destination rectangle,
  // stretched nearest-neighbour.
  void CopyRect(const TRect& dest, TBitmap& source, const TRect& src) const;
};

// A control as the background painting sees it. The windowing layer
// implements it for its widgets; the parent of a control is the control it
// lies on, and a windowless control has no window of its own: it is painted
// onto its parent's surface.
class PaintableControl {
 public:
  virtual ~PaintableControl() = default;

  // The control this one lies on; null when it has none.
  virtual PaintableControl* Parent() = 0;
  // Position and size in the parent's client coordinates.
  virtual TRect BoundsRect() = 0;
  // The client area in the control's own coordinates, usually (0, 0, w, h).
  virtual TRect ClientRect() = 0;
  virtual bool Visible() = 0;
  virtual bool Windowless() = 0;

  // The children in painting order: a later child lies above an earlier one.
  virtual int ControlCount() = 0;
  virtual PaintableControl* Controls(int index) = 0;

  // Set while the control paints a copy of itself for another control's
  // background (a control may skip focus marks and the like then).
  virtual void SetPaintCopy(bool on) = 0;

  // Paint in the control's own coordinates, within the target's clip.
  virtual void EraseBackground(const PaintTarget& target) = 0;
  virtual void Paint(const PaintTarget& target) = 0;
};

// Paints onto the canvas what lies behind the control, the canvas's (0, 0)
// being the control's top-left corner: the parent's background and content,
// then the parent's visible windowless children that come before the control
// and overlap it. Windowed siblings and siblings after the control are not
// painted. Nothing happens when the control has no parent.
void PaintParentBackground(PaintableControl& control, TCanvas& canvas);
void PaintParentBackground(PaintableControl& control, const PaintTarget& target);

}  // namespace fw
