#include "gif/gif_optimize.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace fw {

namespace {

// A screen pixel: 0 where nothing shows, else 0xFF000000 | red green blue.
constexpr uint32_t kClear = 0;
inline uint32_t Shown(const ColorEntry& e) {
  return 0xFF000000u | (uint32_t(e.red) << 16) | (uint32_t(e.green) << 8) | uint32_t(e.blue);
}
inline ColorEntry EntryOf(uint32_t pixel) {
  return ColorEntry{uint8_t(pixel >> 16), uint8_t(pixel >> 8), uint8_t(pixel)};
}

// Colours in order of first use, each with its index in the table to come.
class ColorSet {
 public:
  int Add(uint32_t pixel) {
    if (pixel == last_ && last_index_ >= 0) return last_index_;
    auto [it, added] = index_.try_emplace(pixel, int(order_.size()));
    if (added) order_.push_back(pixel);
    last_ = pixel;
    last_index_ = it->second;
    return it->second;
  }
  size_t Size() const { return order_.size(); }
  const std::vector<uint32_t>& Colors() const { return order_; }
  bool Contains(uint32_t pixel) const { return index_.count(pixel) != 0; }

 private:
  std::unordered_map<uint32_t, int> index_;
  std::vector<uint32_t> order_;
  uint32_t last_ = 0;
  int last_index_ = -1;
};

}  // namespace

FrameOptimizer::FrameOptimizer(int32_t screen_width, int32_t screen_height)
    : width_(screen_width),
      height_(screen_height),
      input_(size_t(screen_width) * size_t(screen_height), kClear),
      shown_(input_.size(), kClear),
      current_(input_.size(), kClear) {}

bool FrameOptimizer::Plan(const SourceFrame& frame, TPoint offset, uint8_t disposal, const ColorTable& global,
                          FramePlan& plan) {
  const IndexedImage& pixels = frame.pixels;
  // The input's screen with this frame drawn.
  current_ = input_;
  const int32_t fx0 = std::clamp<int32_t>(offset.x, 0, width_);
  const int32_t fy0 = std::clamp<int32_t>(offset.y, 0, height_);
  const int32_t fx1 = std::clamp<int64_t>(int64_t(offset.x) + pixels.width, 0, width_);
  const int32_t fy1 = std::clamp<int64_t>(int64_t(offset.y) + pixels.height, 0, height_);
  for (int32_t sy = fy0; sy < fy1; ++sy) {
    const uint8_t* row = pixels.Row(sy - offset.y);
    uint32_t* out = current_.data() + size_t(sy) * size_t(width_);
    for (int32_t sx = fx0; sx < fx1; ++sx) {
      const uint8_t index = row[sx - offset.x];
      if (int32_t(index) == frame.transparent) continue;
      // An index past the table's colours shows the entry's zero: black.
      out[sx] = Shown(frame.colors.Entries[index]);
    }
  }

  // The rectangle that changes; a pixel the output would have to clear
  // ends the attempt.
  int32_t x0 = width_, y0 = height_, x1 = 0, y1 = 0;
  for (int32_t y = 0; y < height_; ++y) {
    const uint32_t* c = current_.data() + size_t(y) * size_t(width_);
    const uint32_t* s = shown_.data() + size_t(y) * size_t(width_);
    for (int32_t x = 0; x < width_; ++x) {
      if (c[x] == s[x]) continue;
      if (c[x] == kClear) return false;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x + 1);
      y0 = std::min(y0, y);
      y1 = std::max(y1, y + 1);
    }
  }
  if (first_) {
    // The first frame keeps its own rectangle: decoders disagree on what
    // shows outside it (nothing, or the background colour).
    first_ = false;
    if (fx1 > fx0 && fy1 > fy0) {
      x0 = fx0;
      y0 = fy0;
      x1 = fx1;
      y1 = fy1;
    }
  }
  if (x1 <= x0) {
    x0 = 0;
    y0 = 0;
    x1 = 1;
    y1 = 1;
  }
  const int32_t w = x1 - x0, h = y1 - y0;

  // The colours each variant needs.
  ColorSet all, changed;
  bool clear_in_rect = false;
  bool unchanged_in_rect = false;
  for (int32_t y = y0; y < y1; ++y) {
    const uint32_t* c = current_.data() + size_t(y) * size_t(width_);
    const uint32_t* s = shown_.data() + size_t(y) * size_t(width_);
    for (int32_t x = x0; x < x1; ++x) {
      if (c[x] == kClear) {
        clear_in_rect = true;
        unchanged_in_rect = true;  // clear on both sides
        continue;
      }
      all.Add(c[x]);
      if (c[x] == s[x]) {
        unchanged_in_rect = true;
      } else {
        changed.Add(c[x]);
      }
    }
  }

  // The table: the global one when it holds every colour of the first
  // variant, else a local table of the colours used.
  std::unordered_map<uint32_t, int> global_index;
  bool in_global = global.Count > 0;
  if (in_global) {
    for (int32_t i = std::min<int32_t>(global.Count, 256) - 1; i >= 0; --i) {
      global_index[Shown(global.Entries[size_t(i)])] = i;
    }
    for (uint32_t c : all.Colors()) {
      if (!global_index.count(c)) {
        in_global = false;
        break;
      }
    }
  }
  const std::vector<uint32_t>* used = &all.Colors();
  bool full_variant = true;  // the first variant (every pixel) is possible
  int32_t transparent = -1;
  std::unordered_map<uint32_t, int> local_index;
  if (in_global) {
    plan.own_table = false;
    // A free entry for transparency: one whose colour no pixel of the frame
    // has (a reader going by colour would hide those pixels otherwise).
    for (int32_t i = 0; i < std::min<int32_t>(global.Count, 256) && transparent < 0; ++i) {
      if (!all.Contains(Shown(global.Entries[size_t(i)]))) transparent = i;
    }
    if (transparent < 0 && clear_in_rect) return false;
  } else {
    plan.own_table = true;
    if (all.Size() + (clear_in_rect || unchanged_in_rect ? 1 : 0) > 256) {
      // Too many colours with a transparent entry: the rectangle alone when
      // it needs no transparency, else only the changed pixels' colours.
      if (all.Size() <= 256 && !clear_in_rect) {
        used = &all.Colors();
      } else if (changed.Size() + 1 <= 256 && !clear_in_rect) {
        used = &changed.Colors();
        full_variant = false;
      } else {
        return false;
      }
    }
    ColorTable& t = plan.colors;
    t.Clear();
    for (uint32_t c : *used) {
      local_index[c] = t.Count;
      t.Entries[size_t(t.Count++)] = EntryOf(c);
    }
    if (t.Count < 256) {
      // The transparent entry: a grey no pixel of the frame has.
      uint32_t candidate = 0xFF000000u;
      for (int step = 0; step < 4096; ++step) {
        const uint32_t grey = 0xFF000000u | uint32_t((step * 0x010101) & 0xFFFFFF);
        if (!local_index.count(grey) && !all.Contains(grey)) {
          candidate = grey;
          break;
        }
      }
      transparent = t.Count;
      t.Entries[size_t(t.Count++)] = EntryOf(candidate);
    }
    const int32_t colors = t.Count;
    t.Count = int32_t(1) << TableDepth(std::max<int32_t>(colors, 2));
  }
  const ColorTable& table = plan.own_table ? plan.colors : global;
  plan.min_code_size = std::max<int>(2, TableDepth(table.Count));
  plan.offset = TPoint{x0, y0};

  auto index_of = [&](uint32_t c) { return plan.own_table ? local_index.at(c) : global_index.at(c); };
  plan.variants = 0;
  if (full_variant) {
    IndexedImage& v = plan.variant[plan.variants];
    v.Reset(w, h, 8);
    std::memset(v.rows.Data(), 0, v.Bytes());
    for (int32_t y = 0; y < h; ++y) {
      const uint32_t* c = current_.data() + size_t(y0 + y) * size_t(width_) + x0;
      uint8_t* d = v.Row(y);
      for (int32_t x = 0; x < w; ++x) d[x] = c[x] == kClear ? uint8_t(transparent) : uint8_t(index_of(c[x]));
    }
    plan.transparent[plan.variants] = clear_in_rect ? transparent : -1;
    ++plan.variants;
  }
  if (transparent >= 0 && unchanged_in_rect) {
    IndexedImage& v = plan.variant[plan.variants];
    v.Reset(w, h, 8);
    std::memset(v.rows.Data(), 0, v.Bytes());
    for (int32_t y = 0; y < h; ++y) {
      const uint32_t* c = current_.data() + size_t(y0 + y) * size_t(width_) + x0;
      const uint32_t* s = shown_.data() + size_t(y0 + y) * size_t(width_) + x0;
      uint8_t* d = v.Row(y);
      for (int32_t x = 0; x < w; ++x) {
        d[x] = c[x] == s[x] ? uint8_t(transparent) : uint8_t(index_of(c[x]));
      }
    }
    plan.transparent[plan.variants] = transparent;
    ++plan.variants;
  }
  if (plan.variants == 0) return false;

  // What shows now, and the input's screen for its next frame after this
  // frame's disposal (3: the screen before the frame, which input_ holds).
  shown_ = current_;
  if (disposal == 2) {
    for (int32_t sy = fy0; sy < fy1; ++sy) {
      uint32_t* row = current_.data() + size_t(sy) * size_t(width_);
      std::fill(row + fx0, row + fx1, kClear);
    }
    input_.swap(current_);
  } else if (disposal != 3) {
    input_.swap(current_);
  }
  return true;
}

}  // namespace fw
