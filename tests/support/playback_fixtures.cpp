/*
 * Lets tests write pictures as rows of letters and read them back the same way. Letters become
 * pixels of a 24-bit bitmap, bitmaps become the frames of a document, and a pixel of a colour
 * outside the letter table reads back as a question mark. The recording host notes each repaint
 * request and, for an immediate one, paints the animator's current frame into a buffer the test
 * can inspect.
 */
#include "support/playback_fixtures.h"

#include <stdexcept>

namespace fw::test {

namespace {
struct Entry {
  char c;
  TColor color;
};
constexpr Entry kColors[] = {{'R', clRed},   {'G', clLime},  {'B', clBlue},    {'W', clWhite},
                             {'K', clBlack}, {'Y', clYellow}, {'C', clAqua}, {'M', clFuchsia}};
}  // namespace

TColor ColorOfChar(char c) {
  for (const Entry& e : kColors) {
    if (e.c == c) return e.color;
  }
  throw std::invalid_argument(std::string("no colour for ") + c);
}

char CharOfColor(TColor c) {
  for (const Entry& e : kColors) {
    // Only the low 24 bits are compared, so a value whose high byte is set still finds its letter.
    if (e.color == (c & 0x00FFFFFF)) return e.c;
  }
  return '?';
}

std::unique_ptr<TBitmap> PictureBitmap(const std::vector<std::string>& rows) {
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(TPixelFormat::pf24bit);
  // The first row sets the width for the whole picture; an empty list gives a bitmap of 0 by 0.
  b->SetSize(int32_t(rows.empty() ? 0 : rows[0].size()), int32_t(rows.size()));
  for (size_t y = 0; y < rows.size(); ++y) {
    for (size_t x = 0; x < rows[y].size(); ++x) {
      b->Canvas().SetPixel(int32_t(x), int32_t(y), ColorOfChar(rows[y][x]));
    }
  }
  return b;
}

std::vector<std::string> RowsOf(TBitmap& bitmap) {
  std::vector<std::string> rows;
  for (int32_t y = 0; y < bitmap.Height(); ++y) {
    std::string row;
    for (int32_t x = 0; x < bitmap.Width(); ++x) row += CharOfColor(bitmap.Canvas().Pixel(x, y));
    rows.push_back(row);
  }
  return rows;
}

std::unique_ptr<TGIFImage> MakeDocument(const std::vector<FrameSpec>& frames, int32_t active,
                                        TColor back) {
  auto doc = std::make_unique<TGIFImage>();
  for (const FrameSpec& wanted : frames) {
    auto picture = PictureBitmap(wanted.rows);
    TGIFFrame* frame = doc->FrameAt(doc->AppendFrame(picture.get()));
    frame->SetOffset(TPoint{wanted.left, wanted.top});
    frame->SetDisposal(wanted.disposal);
    frame->SetKeyColor(wanted.key);
    frame->SetDelay(wanted.delay);
  }
  doc->FitLogicalScreen();
  if (back != clNone) doc->SetBackColor(back);
  if (!frames.empty()) doc->RelocateFrame(active, active);
  return doc;
}

void RecordingHost::RequestRepaint(bool immediate) {
  if (!immediate) {
    ++invalidations;
    return;
  }
  // The host holds a pointer to the test's animator holder, which may itself be empty, so both
  // levels are checked. The entry -2 records a request that found no animator.
  if (animator_ == nullptr || *animator_ == nullptr) {
    repaints.push_back(-2);
    return;
  }
  TGIFAnimator& a = **animator_;
  repaints.push_back(a.FrameIndex());
  last_paint.assign(size_t(client.x) * size_t(client.y), 0);
  a.RenderClient(last_paint.data(), client.x, client.y, client.x, clBtnFace);
}

}  // namespace fw::test
