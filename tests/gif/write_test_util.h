// Helpers shared by the writer, encoder, round-trip, picture-file and CLI
// tests: small pictures built in code and the bytes a document writes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gif/frame_indices.h"
#include "gif/gif_image.h"
#include "platform/bitmap.h"
#include "platform/stream.h"

namespace fw::test {

using ByteVec = std::vector<uint8_t>;

// An indexed bitmap from top-down rows of palette indices (one byte each).
inline std::unique_ptr<TBitmap> IndexedBitmap(TPixelFormat pf, const TPalette& palette,
                                              const std::vector<ByteVec>& rows) {
  auto b = std::make_unique<TBitmap>();
  b->SetPalette(palette);
  b->Allocate(int32_t(rows[0].size()), int32_t(rows.size()), pf);
  b->SetPalette(palette);
  const int bits = BitsOfPixelFormat(pf);
  for (size_t y = 0; y < rows.size(); ++y) {
    uint8_t* line = b->ScanLine(int32_t(y));
    for (size_t x = 0; x < rows[y].size(); ++x) {
      const uint8_t v = rows[y][x];
      switch (bits) {
        case 1: line[x / 8] = uint8_t((line[x / 8] & ~(0x80 >> (x % 8))) | ((v & 1) << (7 - x % 8))); break;
        case 4: line[x / 2] = uint8_t(x % 2 ? (line[x / 2] & 0xF0) | (v & 15) : (line[x / 2] & 0x0F) | (v << 4)); break;
        default: line[x] = v;
      }
    }
  }
  return b;
}

// A true-colour bitmap from top-down rows of colours.
inline std::unique_ptr<TBitmap> ColorBitmap(const std::vector<std::vector<TColor>>& rows,
                                            TPixelFormat pf = TPixelFormat::pf24bit) {
  auto b = std::make_unique<TBitmap>();
  b->Allocate(int32_t(rows[0].size()), int32_t(rows.size()), pf);
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < rows[y].size(); ++x) b->Canvas().SetPixel(int32_t(x), int32_t(y), rows[y][x]);
  return b;
}

inline std::unique_ptr<TBitmap> SolidBitmap(int32_t width, int32_t height, TColor color) {
  auto b = std::make_unique<TBitmap>();
  b->Allocate(width, height, TPixelFormat::pf24bit);
  b->Canvas().SetBrushColor(color);
  b->Canvas().FillRect(Rect(0, 0, width, height));
  return b;
}

// A 256-entry palette: entry i is (i, 255 - i, i / 2), so every entry differs.
inline TPalette Ramp256() {
  TPalette p(256);
  for (int i = 0; i < 256; ++i) p[size_t(i)] = TRGBQuad{uint8_t(i / 2), uint8_t(255 - i), uint8_t(i), 0};
  return p;
}

inline ByteVec Saved(TGIFImage& doc) {
  TMemoryStream s;
  doc.SaveToStream(s);
  return s.Bytes();
}

// The decoded frame's palette indices, a byte a pixel, rows top to bottom.
inline ByteVec IndicesOf(TGIFFrame& frame) { return BitmapIndices(*frame.FrameBitmap()); }

inline ByteVec CodeStreamOf(const TGIFFrame& frame) {
  const auto& cs = frame.Encoding()->CodeStream;
  return cs ? cs->Bytes() : ByteVec{};
}

// Reads GIF bytes into the document; the first frame is decoded as on opening.
inline void LoadBytes(TGIFImage& doc, const ByteVec& bytes) {
  TMemoryStream s(bytes);
  doc.LoadFromStream(s);
}

inline void Append(ByteVec& out, const ByteVec& more) { out.insert(out.end(), more.begin(), more.end()); }
inline void Append(ByteVec& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }
inline void Append16(ByteVec& out, unsigned v) {
  out.push_back(uint8_t(v & 0xFF));
  out.push_back(uint8_t(v >> 8));
}

// The first index of `needle` in `haystack`, or npos.
inline size_t Find(const ByteVec& haystack, const ByteVec& needle) {
  if (needle.empty() || haystack.size() < needle.size()) return std::string::npos;
  for (size_t i = 0; i + needle.size() <= haystack.size(); ++i) {
    if (std::equal(needle.begin(), needle.end(), haystack.begin() + std::ptrdiff_t(i))) return i;
  }
  return std::string::npos;
}

}  // namespace fw::test
