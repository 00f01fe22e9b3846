// Tiny 24-bit pictures in the memory layout the reduction methods read:
// rows bottom-up (memory row 0 is the bottom row of the picture), blue, green,
// red per pixel, each row padded to a multiple of 4 bytes.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "color/methods.h"
#include "platform/dib.h"
#include "platform/graphics.h"

namespace fw::test {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

inline Rgb ColorOf(const TRGBQuad& q) { return Rgb{q.red, q.green, q.blue}; }

class Picture24 {
 public:
  Picture24(uint32_t width, uint32_t height)
      : width_(width), height_(height), bytes_(size_t(Stride24()) * height) {}

  // Memory rows, the first given being memory row 0, all of the same width.
  explicit Picture24(const std::vector<std::vector<Rgb>>& memory_rows)
      : Picture24(uint32_t(memory_rows.empty() ? 0 : memory_rows[0].size()),
                  uint32_t(memory_rows.size())) {
    for (uint32_t y = 0; y < height_; ++y) {
      for (uint32_t x = 0; x < width_; ++x) Set(y, x, memory_rows[y][x]);
    }
  }

  // One row of pixels, memory row 0.
  static Picture24 Row(const std::vector<Rgb>& pixels) { return Picture24({pixels}); }

  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }
  size_t Stride24() const { return (size_t(width_) * 3 + 3) & ~size_t(3); }
  size_t Stride8() const { return (size_t(width_) + 3) & ~size_t(3); }

  void Set(uint32_t y, uint32_t x, Rgb c) {
    uint8_t* p = bytes_.data() + y * Stride24() + x * 3;
    p[0] = c.b;
    p[1] = c.g;
    p[2] = c.r;
  }
  Rgb At(uint32_t y, uint32_t x) const {
    const uint8_t* p = bytes_.data() + y * Stride24() + x * 3;
    return Rgb{p[2], p[1], p[0]};
  }

  BitmapInfoHeader Info() const {
    BitmapInfoHeader h;
    h.biWidth = int32_t(width_);
    h.biHeight = int32_t(height_);
    h.biBitCount = 24;
    return h;
  }

  std::vector<uint8_t>& Bytes() { return bytes_; }
  std::span<const uint8_t> Source() const { return bytes_; }

 private:
  uint32_t width_, height_;
  std::vector<uint8_t> bytes_;
};

// The result of a method: the 8-bit rows and the colour table.
struct Reduced {
  std::vector<uint8_t> rows;
  size_t stride = 0;
  std::array<TRGBQuad, 256> table{};
  int produced = 0;  // the median cut's count

  uint8_t Index(uint32_t y, uint32_t x) const { return rows[y * stride + x]; }
  Rgb ColorAt(uint32_t y, uint32_t x) const { return ColorOf(table[Index(y, x)]); }
};

// Runs a method into a separate destination filled with 0xEE (so that
// unwritten padding shows).
template <typename Method>
Reduced RunApart(const Picture24& picture, Method method) {
  Reduced out;
  out.stride = picture.Stride8();
  out.rows.assign(out.stride * picture.Height(), 0xEE);
  out.produced = method(picture.Info(), picture.Source(), std::span<uint8_t>(out.rows),
                        std::span<TRGBQuad, 256>(out.table));
  return out;
}

// Runs a method over the picture's own buffer, as the 8-bit conversion does,
// and returns the 8-bit rows from the start of that buffer.
template <typename Method>
Reduced RunInPlace(Picture24 picture, Method method) {
  Reduced out;
  out.stride = picture.Stride8();
  std::span<uint8_t> buffer(picture.Bytes());
  out.produced = method(picture.Info(), buffer, buffer, std::span<TRGBQuad, 256>(out.table));
  out.rows.assign(picture.Bytes().begin(),
                  picture.Bytes().begin() + ptrdiff_t(out.stride * picture.Height()));
  return out;
}

// The methods with one signature, for tables of cases.
using MethodFn = int (*)(const BitmapInfoHeader&, std::span<const uint8_t>, std::span<uint8_t>,
                         std::span<TRGBQuad, 256>);

inline int RunHistogram(const BitmapInfoHeader& i, std::span<const uint8_t> s,
                        std::span<uint8_t> d, std::span<TRGBQuad, 256> t) {
  ReduceHistogram(i, s, d, t);
  return 0;
}
inline int RunMedianCut(const BitmapInfoHeader& i, std::span<const uint8_t> s,
                        std::span<uint8_t> d, std::span<TRGBQuad, 256> t) {
  return ReduceMedianCut(i, s, d, t);
}
inline int RunFixed784(const BitmapInfoHeader& i, std::span<const uint8_t> s,
                       std::span<uint8_t> d, std::span<TRGBQuad, 256> t) {
  ReduceFixed784(i, s, d, t);
  return 0;
}
inline int RunFixed666(const BitmapInfoHeader& i, std::span<const uint8_t> s,
                       std::span<uint8_t> d, std::span<TRGBQuad, 256> t) {
  ReduceFixed666(i, s, d, t);
  return 0;
}
inline int RunChannelCycle(const BitmapInfoHeader& i, std::span<const uint8_t> s,
                           std::span<uint8_t> d, std::span<TRGBQuad, 256> t) {
  ReduceChannelCycle(i, s, d, t);
  return 0;
}
inline int RunGrey(const BitmapInfoHeader& i, std::span<const uint8_t> s, std::span<uint8_t> d,
                   std::span<TRGBQuad, 256> t) {
  ReduceGrey(i, s, d, t);
  return 0;
}

}  // namespace fw::test
