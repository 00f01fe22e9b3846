// Median cut over 12-bit colours (the high four bits of each channel): the
// colours present are split into boxes, each time the box with the widest
// range along that range at the pixel median, and every box becomes one
// palette entry.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "color/methods.h"

namespace fw {

namespace {

constexpr int kColorCount = 4096;  // 12-bit colours: red4 << 8 | green4 << 4 | blue4
constexpr int kMaxBoxes = 256;
constexpr uint16_t kNoColor = 0xFFFF;

enum Channel { kRed = 0, kGreen = 1, kBlue = 2 };

struct ColorNode {
  uint8_t value[3];  // red4, green4, blue4
  uint8_t index;     // palette index
  uint64_t count;    // pixels of this colour
  uint16_t next;     // next colour of the same box, or kNoColor
};

struct ColorBox {
  uint8_t low[3];     // lower bound per channel, on the 0 to 255 scale
  uint8_t extent[3];  // extent per channel
  int colors;         // number of colours in the list
  uint64_t total;     // pixels of those colours
  uint16_t first;     // first colour of the list
};

struct MedianCutWork {
  std::array<ColorNode, kColorCount> nodes{};
  std::array<ColorBox, kMaxBoxes> boxes{};
  std::array<uint16_t, kColorCount> sorted{};
};

// Sorts colours by one channel's 4-bit value, ascending. The procedure is
// fixed because the order it leaves among equal values decides where a
// split falls inside a run of equal values.
class ChannelSort {
 public:
  ChannelSort(const std::array<ColorNode, kColorCount>& nodes, int channel)
      : nodes_(nodes), channel_(channel) {}

  void Sort(uint16_t* items, int n) const {
    while (n >= 8) {
      const int i = Partition(items, n);
      // Both parts are smaller than n (0 < i < n); recursing into the smaller
      // one keeps the depth logarithmic. Their order does not matter.
      if (i < n - i) {
        Sort(items, i);
        items += i;
        n -= i;
      } else {
        Sort(items + i, n - i);
        n = i;
      }
    }
    InsertionSort(items, n);
  }

 private:
  uint8_t Key(uint16_t c) const { return nodes_[c].value[channel_]; }

  // An item moves in front of the run of items with a greater or equal key
  // before it, so it lands before the items of equal key that preceded it.
  void InsertionSort(uint16_t* items, int n) const {
    for (int i = 1; i < n; ++i) {
      const uint16_t taken = items[i];
      const uint8_t key = Key(taken);
      int j = i - 1;
      while (j >= 0 && Key(items[j]) >= key) {
        items[j + 1] = items[j];
        --j;
      }
      items[j + 1] = taken;
    }
  }

  // Partition around the key of the middle item; returns where the second
  // part starts. Both scans stop at an item equal to the pivot key at the
  // latest, so they stay inside the items.
  int Partition(uint16_t* items, int n) const {
    const uint8_t pivot = Key(items[n / 2]);
    int i = -1;
    int j = n;
    for (;;) {
      do ++i; while (Key(items[i]) < pivot);
      do --j; while (Key(items[j]) > pivot);
      if (j <= i) return i;
      std::swap(items[i], items[j]);
    }
  }

  const std::array<ColorNode, kColorCount>& nodes_;
  int channel_;
};

}  // namespace

int ReduceMedianCut(const BitmapInfoHeader& info, std::span<const uint8_t> src,
                    std::span<uint8_t> dst, ColorTable256 table, int wanted) {
  const ReductionRows rows = CheckReductionRows(info, src.size(), dst.size());
  wanted = std::clamp(wanted, 1, kMaxBoxes);
  const size_t width = rows.width;
  const size_t height = rows.height;

  auto work = std::make_unique<MedianCutWork>();
  std::array<ColorNode, kColorCount>& nodes = work->nodes;
  std::array<ColorBox, kMaxBoxes>& boxes = work->boxes;
  for (int c = 0; c < kColorCount; ++c) {
    nodes[c].value[kRed] = uint8_t(c >> 8);
    nodes[c].value[kGreen] = uint8_t((c >> 4) & 0xF);
    nodes[c].value[kBlue] = uint8_t(c & 0xF);
    nodes[c].next = kNoColor;
  }

  // Count, and keep each pixel's 12-bit colour in picture order from the top
  // row: the mapping then needs no second look at the 24-bit pixels, so the
  // result may overwrite them.
  std::vector<uint16_t> color_map(width * height);
  {
    uint16_t* out = color_map.data();
    for (size_t r = 0; r < height; ++r) {
      const uint8_t* s = src.data() + (height - 1 - r) * rows.src_stride;
      for (size_t x = 0; x < width; ++x, s += 3) {
        const uint16_t c = uint16_t(((s[2] & 0xF0) << 4) | (s[1] & 0xF0) | (s[0] >> 4));
        ++nodes[c].count;
        *out++ = c;
      }
    }
  }

  // Every box covers the whole range until it is split.
  for (ColorBox& box : boxes) {
    box = ColorBox{{0, 0, 0}, {255, 255, 255}, 0, 0, kNoColor};
  }
  {
    ColorBox& box = boxes[0];
    uint16_t* link = &box.first;
    for (int c = 0; c < kColorCount; ++c) {
      if (nodes[c].count == 0) continue;
      *link = uint16_t(c);
      link = &nodes[c].next;
      ++box.colors;
    }
    *link = kNoColor;
    box.total = uint64_t(width) * height;
  }
  int box_count = 1;

  while (box_count < wanted) {
    // The widest extent among boxes of two colours or more; the first box,
    // and within it red, then green, then blue, wins a tie.
    int chosen = -1;
    int channel = kRed;
    int widest = -1;
    for (int b = 0; b < box_count; ++b) {
      if (boxes[b].colors < 2) continue;
      for (int ch = kRed; ch <= kBlue; ++ch) {
        if (boxes[b].extent[ch] > widest) {
          widest = boxes[b].extent[ch];
          chosen = b;
          channel = ch;
        }
      }
    }
    if (chosen < 0) break;
    ColorBox& old_box = boxes[chosen];

    uint16_t* items = work->sorted.data();
    int n = 0;
    for (uint16_t c = old_box.first; c != kNoColor && n < old_box.colors; c = nodes[c].next) {
      items[n++] = c;
    }
    ChannelSort(nodes, channel).Sort(items, n);
    for (int k = 0; k + 1 < n; ++k) nodes[items[k]].next = items[k + 1];
    nodes[items[n - 1]].next = kNoColor;

    // The first part is as many colours as stay within half the pixels, at
    // least one and at most all but one.
    const uint64_t half = old_box.total / 2;
    int m = 1;
    uint64_t below = nodes[items[0]].count;
    while (m + 1 < n && below + nodes[items[m]].count <= half) {
      below += nodes[items[m]].count;
      ++m;
    }

    ColorBox& new_box = boxes[box_count];
    new_box = old_box;
    new_box.first = items[m];
    new_box.colors = n - m;
    new_box.total = old_box.total - below;
    old_box.first = items[0];
    old_box.colors = m;
    old_box.total = below;
    nodes[items[m - 1]].next = kNoColor;

    // The split channel's range ends at the old box's last value and starts
    // again at the new box's first one (bytes: the arithmetic wraps at 256).
    const uint8_t k1 = uint8_t(16 * nodes[items[m - 1]].value[channel]);
    const uint8_t k2 = uint8_t(16 * nodes[items[m]].value[channel]);
    new_box.extent[channel] = uint8_t(new_box.low[channel] + new_box.extent[channel] - k2);
    new_box.low[channel] = k2;
    old_box.extent[channel] = uint8_t(k1 - old_box.low[channel]);
    ++box_count;
  }

  // Palette: the plain mean of each box's colours (each colour once), scaled
  // back to 8 bits; near-black means become black.
  for (int i = box_count; i < wanted; ++i) table[i] = TRGBQuad{};
  for (int b = 0; b < box_count; ++b) {
    const ColorBox& box = boxes[b];
    unsigned sum[3] = {0, 0, 0};
    int n = 0;
    for (uint16_t c = box.first; c != kNoColor && n < box.colors; c = nodes[c].next, ++n) {
      nodes[c].index = uint8_t(b);
      for (int ch = kRed; ch <= kBlue; ++ch) sum[ch] += nodes[c].value[ch];
    }
    TRGBQuad entry{};
    if (n > 0) {  // only an empty picture leaves a box without colours
      const unsigned red = (16 * sum[kRed] + 15) / unsigned(n);
      const unsigned green = (16 * sum[kGreen] + 15) / unsigned(n);
      const unsigned blue = (16 * sum[kBlue] + 15) / unsigned(n);
      if (red > 16 || green > 16 || blue > 16) {
        entry = TRGBQuad{uint8_t(blue), uint8_t(green), uint8_t(red), 0};
      }
    }
    table[b] = entry;
  }

  // Map: memory row r (0 = bottom) is picture row height - 1 - r.
  std::memset(dst.data(), 0, height * rows.dst_stride);
  for (size_t r = 0; r < height; ++r) {
    uint8_t* d = dst.data() + r * rows.dst_stride;
    const uint16_t* colors = color_map.data() + (height - 1 - r) * width;
    for (size_t x = 0; x < width; ++x) d[x] = nodes[colors[x]].index;
  }
  return box_count;
}

}  // namespace fw
