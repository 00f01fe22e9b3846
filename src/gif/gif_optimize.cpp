#include "gif/gif_optimize.h"

#include <algorithm>
#include <bit>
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

// Runs of at least this many pixels that show either way go transparent
// first (measured over the corpus animations: 5 to 8 do about equally well;
// shorter runs break the changed area's strings, longer ones keep too few).
constexpr int32_t kLongRun = 7;

// A rectangle of the screen, empty when x1 <= x0.
struct Box {
  int32_t x0, y0, x1, y1;
  int64_t Area() const { return x1 > x0 ? int64_t(x1 - x0) * (y1 - y0) : 0; }
};

// The rectangle where `next` differs from `base`; false when a pixel of
// `next` is clear where `base` shows one (drawing cannot take pixels away).
bool ChangedRect(const std::vector<uint32_t>& next, const std::vector<uint32_t>& base, int32_t width,
                 int32_t height, Box& rect) {
  rect = Box{width, height, 0, 0};
  for (int32_t y = 0; y < height; ++y) {
    const uint32_t* c = next.data() + size_t(y) * size_t(width);
    const uint32_t* s = base.data() + size_t(y) * size_t(width);
    for (int32_t x = 0; x < width; ++x) {
      if (c[x] == s[x]) continue;
      if (c[x] == kClear) return false;
      rect.x0 = std::min(rect.x0, x);
      rect.x1 = std::max(rect.x1, x + 1);
      rect.y0 = std::min(rect.y0, y);
      rect.y1 = std::max(rect.y1, y + 1);
    }
  }
  return true;
}

// The smallest LZW minimum code size for indices up to `highest`.
int CodeSizeFor(int32_t highest) { return std::max(2, int(std::bit_width(uint32_t(std::max(highest, 0))))); }

// A grey no colour of `colors` has, for a table's transparent or spare entry
// (black when every grey is taken: a screen of 4096 greys and more).
uint32_t FreeGrey(const ColorSet& colors) {
  for (int step = 0; step < 4096; ++step) {
    const uint32_t grey = 0xFF000000u | uint32_t((step * 0x010101) & 0xFFFFFF);
    if (!colors.Contains(grey)) return grey;
  }
  return 0xFF000000u;
}

// The table of a variant whose pixels have the colours `colors` (kClear not
// among them), with a transparent entry when `needs_transparent`: the global
// table when it holds them all and has an entry of another colour, else a
// local table of the colours in order of first use. False when no table can
// hold them. The transparent and spare entries take colours no pixel of the
// variant has: a reader that draws a frame keyed by its transparent colour
// (this program's animator) would hide those pixels otherwise.
//
// `preferred` (0 for none) is the colour the transparent entry takes when no
// pixel has it: the first frame keeps the input's transparent colour, which
// the animator keys the whole composed animation by.
bool ChooseTable(const ColorSet& colors, uint32_t preferred, bool needs_transparent,
                 const ColorTable& global,
                 const std::unordered_map<uint32_t, int>& global_index, PlanVariant& v,
                 std::unordered_map<uint32_t, int>& local_index) {
  bool in_global = global.Count > 0;
  for (uint32_t c : colors.Colors()) {
    if (!in_global) break;
    if (!global_index.count(c)) in_global = false;
  }
  if (in_global) {
    // A free entry: the lowest keeps the codes short.
    int32_t free = -1;
    if (preferred != kClear && !colors.Contains(preferred)) {
      const auto it = global_index.find(preferred);
      if (it != global_index.end()) free = it->second;
    }
    for (int32_t i = 0; i < std::min<int32_t>(global.Count, 256) && free < 0; ++i) {
      if (!colors.Contains(Shown(global.Entries[size_t(i)]))) free = i;
    }
    if (free >= 0 || !needs_transparent) {
      v.own_table = false;
      v.transparent = needs_transparent ? free : -1;
      v.spare = needs_transparent ? -1 : free;
      return true;
    }
  }
  const int32_t count = int32_t(colors.Size());
  if (count + (needs_transparent ? 1 : 0) > 256) return false;
  v.own_table = true;
  ColorTable& t = v.colors;
  t.Clear();
  local_index.clear();
  for (uint32_t c : colors.Colors()) {
    local_index[c] = t.Count;
    t.Entries[size_t(t.Count++)] = EntryOf(c);
  }
  const int32_t size = int32_t(1) << TableDepth(std::max<int32_t>(count + (needs_transparent ? 1 : 0), 2));
  if (count < size) {
    // The entry after the colours (within the table's power of two) takes a
    // grey no pixel has: the transparent entry, or a spare one.
    t.Entries[size_t(count)] =
        EntryOf(preferred != kClear && !colors.Contains(preferred) ? preferred : FreeGrey(colors));
    (needs_transparent ? v.transparent : v.spare) = count;
  }
  t.Count = size;
  return true;
}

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

  // The base to draw on: the last screen as it stands, or with the last
  // output frame's rectangle cleared (that frame then gets disposal 2);
  // the one that leaves less to draw.
  Box rect{};
  const bool keep_ok = ChangedRect(current_, shown_, width_, height_, rect);
  bool clear = false;
  if (!first_ && may_clear_ && last_can_clear_ && !last_cleared_opaque_ && (!keep_ok || rect.Area() > 1)) {
    cleared_ = shown_;
    for (int32_t y = last_y0_; y < last_y1_; ++y) {
      uint32_t* row = cleared_.data() + size_t(y) * size_t(width_);
      std::fill(row + last_x0_, row + last_x1_, kClear);
    }
    Box cleared_rect{};
    if (ChangedRect(current_, cleared_, width_, height_, cleared_rect) &&
        (!keep_ok || cleared_rect.Area() < rect.Area())) {
      clear = true;
      rect = cleared_rect;
    }
  }
  if (!keep_ok && !clear) return false;
  if (clear) disposals_.back() = 2;
  const std::vector<uint32_t>& base = clear ? cleared_ : shown_;

  int32_t x0 = rect.x0, y0 = rect.y0, x1 = rect.x1, y1 = rect.y1;
  if (first_) {
    // The first frame keeps its own rectangle: decoders disagree on what
    // shows outside it (nothing, or the background colour).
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
    const uint32_t* s = base.data() + size_t(y) * size_t(width_);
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

  const bool plan_first = first_;
  if (first_) {
    may_clear_ = clear_in_rect;
    first_ = false;
  }

  const uint32_t preferred = plan_first && frame.transparent >= 0 && frame.transparent < 256
                                 ? Shown(frame.colors.Entries[size_t(frame.transparent)])
                                 : kClear;

  std::unordered_map<uint32_t, int> global_index;
  for (int32_t i = std::min<int32_t>(global.Count, 256) - 1; i >= 0; --i) {
    global_index[Shown(global.Entries[size_t(i)])] = i;
  }
  plan.offset = TPoint{x0, y0};
  plan.variants = 0;
  std::unordered_map<uint32_t, int> local_index;
  // Which pixels of a variant go transparent: only clear ones; every one
  // that already shows; or, where a pixel already shows, whichever of its
  // index and the transparent one continues the string the LZW encoder is
  // matching (a greedy parse followed along with the encoder's string
  // table). Such a pixel in a long run of them tries the transparent index
  // first, one in a short run (a gap between changed pixels) its own colour
  // first, which keeps the changed area's strings whole; a string starts
  // with the first choice when neither continues one, and the own colour
  // goes only where it keeps the code size. The encoder itself then parses
  // the chosen indices; the table followed here only steers the choice.
  enum class SeeThrough { kClear, kUnchanged, kStrings };
  std::unordered_map<uint32_t, uint32_t> strings;  // (prefix code << 8 | index) -> code
  std::vector<int32_t> run_length;
  auto fill = [&](PlanVariant& v, SeeThrough mode) {
    v.pixels.Reset(w, h, 8);
    std::memset(v.pixels.rows.Data(), 0, v.pixels.Bytes());
    int32_t highest = std::max(v.transparent, 0);
    const uint32_t first_code = (1u << 8) + 2;  // the width only shifts when the table restarts
    uint32_t next_code = first_code;
    // The highest index the pixels that change need: the code size's floor.
    int32_t must_highest = std::max(v.transparent, 0);
    if (mode == SeeThrough::kStrings) {
      for (int32_t y = 0; y < h; ++y) {
        const uint32_t* c = current_.data() + size_t(y0 + y) * size_t(width_) + x0;
        const uint32_t* s = base.data() + size_t(y0 + y) * size_t(width_) + x0;
        for (int32_t x = 0; x < w; ++x) {
          if (c[x] != kClear && c[x] != s[x]) {
            must_highest = std::max(must_highest, v.own_table ? local_index.at(c[x]) : global_index.at(c[x]));
          }
        }
      }
      must_highest = (1 << CodeSizeFor(must_highest)) - 1;
    }
    int64_t pending = -1;  // the code of the string being matched
    strings.clear();
    for (int32_t y = 0; y < h; ++y) {
      const uint32_t* c = current_.data() + size_t(y0 + y) * size_t(width_) + x0;
      const uint32_t* s = base.data() + size_t(y0 + y) * size_t(width_) + x0;
      uint8_t* d = v.pixels.Row(y);
      if (mode == SeeThrough::kStrings) {
        // The length of the row's run of pixels that show either way each
        // pixel is in.
        run_length.assign(size_t(w), 0);
        for (int32_t x = 0; x < w;) {
          if (c[x] == kClear || c[x] != s[x]) { ++x; continue; }
          int32_t e = x;
          while (e < w && c[e] != kClear && c[e] == s[e]) ++e;
          for (int32_t k = x; k < e; ++k) run_length[size_t(k)] = e - x;
          x = e;
        }
      }
      for (int32_t x = 0; x < w; ++x) {
        int32_t index;
        if (c[x] == kClear) {
          index = v.transparent;
        } else if (c[x] == s[x] && mode == SeeThrough::kUnchanged) {
          index = v.transparent;
        } else {
          index = v.own_table ? local_index.at(c[x]) : global_index.at(c[x]);
        }
        if (mode == SeeThrough::kStrings) {
          const bool either = c[x] != kClear && c[x] == s[x];
          int32_t other = index;
          if (either) {
            if (index > must_highest) {
              other = index = v.transparent;
            } else if (run_length[size_t(x)] >= kLongRun) {
              other = index;
              index = v.transparent;
            } else {
              other = v.transparent;
            }
          }
          if (pending < 0) {
            pending = index;
          } else {
            auto found = strings.find(uint32_t(pending) << 8 | uint32_t(index));
            if (found == strings.end() && other != index) {
              found = strings.find(uint32_t(pending) << 8 | uint32_t(other));
              if (found != strings.end()) index = other;
            }
            if (found != strings.end()) {
              pending = found->second;
            } else {
              strings.emplace(uint32_t(pending) << 8 | uint32_t(index), next_code++);
              if (next_code >= 4095) {
                strings.clear();
                next_code = first_code;
              }
              pending = index;
            }
          }
        }
        d[x] = uint8_t(index);
        highest = std::max(highest, index);
      }
    }
    v.min_code_size = CodeSizeFor(highest);
    v.highest_index = std::max(highest, v.spare);
  };
  {
    // Every pixel with its colour (clear ones transparent).
    PlanVariant& v = plan.variant[plan.variants];
    v = PlanVariant{};
    if (ChooseTable(all, preferred, clear_in_rect, global, global_index, v, local_index) &&
        (!clear_in_rect || v.transparent >= 0)) {
      fill(v, SeeThrough::kClear);
      ++plan.variants;
    }
  }
  if (unchanged_in_rect) {
    // Pixels that already show made transparent: only the changed pixels'
    // colours need entries.
    PlanVariant& v = plan.variant[plan.variants];
    v = PlanVariant{};
    if (ChooseTable(changed, preferred, true, global, global_index, v, local_index) && v.transparent >= 0) {
      fill(v, SeeThrough::kUnchanged);
      ++plan.variants;
    }
    // Either, as the encoder's strings go: every colour needs an entry, and
    // the transparent one.
    PlanVariant& r = plan.variant[plan.variants];
    r = PlanVariant{};
    if (ChooseTable(all, preferred, true, global, global_index, r, local_index) && r.transparent >= 0) {
      fill(r, SeeThrough::kStrings);
      ++plan.variants;
    }
  }
  if (plan.variants == 0) return false;

  // What shows now, and the input's screen for its next frame after this
  // frame's disposal (3, and 4 as browsers read it: the screen before the
  // frame, which input_ holds; 5 to 7 leave the frame like 1).
  shown_.swap(current_);
  disposals_.push_back(1);
  last_x0_ = x0;
  last_y0_ = y0;
  last_x1_ = x1;
  last_y1_ = y1;
  last_can_clear_ = true;
  last_cleared_opaque_ = disposal == 2 && frame.transparent < 0;
  for (int v = 0; v < plan.variants; ++v) {
    if (plan.variant[v].transparent < 0 && plan.variant[v].spare < 0) last_can_clear_ = false;
  }
  if (disposal == 2) {
    current_ = shown_;
    for (int32_t sy = fy0; sy < fy1; ++sy) {
      uint32_t* row = current_.data() + size_t(sy) * size_t(width_);
      std::fill(row + fx0, row + fx1, kClear);
    }
    input_.swap(current_);
  } else if (disposal != 3 && disposal != 4) {
    input_ = shown_;
  }
  return true;
}

}  // namespace fw
