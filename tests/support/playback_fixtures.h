// Helpers of the playback tests: documents drawn as small ASCII pictures, the
// composed picture read back as ASCII, and a host that records what the
// animator asks of its window.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gif/gif_image.h"
#include "platform/bitmap.h"
#include "platform/color.h"
#include "playback/gif_animator.h"

namespace fw::test {

// One character per pixel: R red, G green, B blue, W white, K black,
// Y yellow, C aqua, M fuchsia (the key colour the tests use).
TColor ColorOfChar(char c);
// The character of a colour; '?' for any other colour.
char CharOfColor(TColor c);

// A 24-bit bitmap holding the ASCII picture (rows top-down).
std::unique_ptr<TBitmap> PictureBitmap(const std::vector<std::string>& rows);
// The bitmap as ASCII rows.
std::vector<std::string> RowsOf(TBitmap& bitmap);

struct FrameSpec {
  std::vector<std::string> rows;
  int32_t left = 0;
  int32_t top = 0;
  uint8_t disposal = 0;
  TColor key = clNone;
  uint16_t delay = 100;
};

// A document of the frames in order, the logical screen fitted to them,
// `active` its ActiveIndex, BackColor `back`.
std::unique_ptr<TGIFImage> MakeDocument(const std::vector<FrameSpec>& frames, int32_t active = 0,
                                        TColor back = clNone);

class RecordingHost : public AnimatorHost {
 public:
  explicit RecordingHost(TGIFAnimator** animator = nullptr) : animator_(animator) {}

  bool HostVisible() override { return visible; }
  bool HasParentWindow() override { return parent_window; }
  bool InPaintCopy() override { return paint_copy; }
  TPoint ClientSize() override { return client; }
  void RequestRepaint(bool immediate) override;
  void SetControlSize(int32_t width, int32_t height) override {
    sizes.push_back(TPoint{width, height});
  }

  bool visible = true;
  bool parent_window = true;
  bool paint_copy = false;
  TPoint client{8, 4};
  int invalidations = 0;
  // FrameIndex at each immediate repaint; with an animator to paint, the
  // client area is rendered too (as a window's paint would).
  std::vector<int32_t> repaints;
  std::vector<TPoint> sizes;
  std::vector<uint32_t> last_paint;

 private:
  TGIFAnimator** animator_;
};

}  // namespace fw::test
