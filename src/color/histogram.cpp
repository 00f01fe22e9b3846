// Popularity reduction: count the colours of the picture, keep the most
// frequent ones as the palette and map every other colour to its nearest.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "color/methods.h"
#include "platform/pixels.h"

namespace fw {

namespace {

// At most this many distinct colours are counted; one more makes the fill
// fail, and the precision of one channel is lowered.
constexpr int kMaxEntries = 2049;
// Hash index: a power of two, at most a quarter of the slots ever in use, so
// probe runs stay short whatever bits the masks have left.
constexpr int kHashBits = 13;
constexpr uint32_t kHashSlots = 1u << kHashBits;
constexpr uint16_t kEmptySlot = 0xFFFF;
// Masks keeping at most this many bits in all index colours through a table
// addressed by the kept bits themselves instead of the hash index.
constexpr int kDirectBits = 16;

// A masked colour packed as blue | green << 8 | red << 16, the byte order of
// a pixel in a 24-bit row.
inline uint32_t PackPixel(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
}
inline uint8_t BlueOf(uint32_t c) { return uint8_t(c); }
inline uint8_t GreenOf(uint32_t c) { return uint8_t(c >> 8); }
inline uint8_t RedOf(uint32_t c) { return uint8_t(c >> 16); }

// Multiplicative hashing: the product's top bits depend on every bit of the
// colour, so colours whose low bits are masked off still spread evenly.
inline uint32_t HashOf(uint32_t c) { return (c * 0x9E3779B1u) >> (32 - kHashBits); }

// How many high bits a channel mask keeps, when it keeps only high bits (as
// lowering the precision leaves them); -1 for any other mask.
int HighBitsOf(uint8_t mask) {
  for (int k = 0; k <= 8; ++k) {
    if (mask == uint8_t(0xFF << (8 - k))) return k;
  }
  return -1;
}

// Where a colour goes in a direct table: the bits its masks keep, red's
// above green's above blue's. Each channel byte's share of the index comes
// from a table of its own.
struct DirectLayout {
  std::array<uint16_t, 256> red{}, green{}, blue{};

  DirectLayout() = default;
  DirectLayout(int red_bits, int green_bits, int blue_bits) {
    for (uint32_t v = 0; v < 256; ++v) {
      red[v] = uint16_t((v >> (8 - red_bits)) << (green_bits + blue_bits));
      green[v] = uint16_t((v >> (8 - green_bits)) << blue_bits);
      blue[v] = uint16_t(v >> (8 - blue_bits));
    }
  }

  // From the three channel bytes of a pixel; bits a mask drops play no part.
  uint32_t Index(uint8_t b, uint8_t g, uint8_t r) const { return uint32_t(red[r] | green[g] | blue[b]); }
  uint32_t IndexOf(uint32_t color) const { return Index(BlueOf(color), GreenOf(color), RedOf(color)); }
};

struct HistogramEntry {
  uint32_t color;  // the masked colour, packed
  uint32_t count;  // pixels of this colour; 0 once it has been given a palette entry
  uint8_t index;   // palette index
};

// The distinct colours of the picture at the current masks, numbered in the
// order they are first met in memory order, with their pixel counts.
struct ColorHistogram {
  int entry_count = 0;
  uint8_t red_mask = 0xFF;
  uint8_t green_mask = 0xFF;
  uint8_t blue_mask = 0xFF;
  std::array<HistogramEntry, kMaxEntries> entries{};
  std::array<uint16_t, kHashSlots> slots{};
  // While the masks keep few enough bits (`direct`), colours are found through
  // direct_slots, addressed by their kept bits; the hash index is then only
  // scratch for Coarsen.
  bool direct = false;
  DirectLayout layout;
  std::array<uint16_t, size_t(1) << kDirectBits> direct_slots{};
  size_t direct_size = 0;  // slots in use: 2^(kept bits)
  // Pixels counted through the direct table and not yet added to their
  // entries' counts, by slot: two sets, each as large as the direct table was
  // when first used (it only shrinks), that neighbouring pixels count into
  // alternately.
  std::vector<uint32_t> pending_counts;

  uint32_t Mask() const {
    return uint32_t(blue_mask) | (uint32_t(green_mask) << 8) | (uint32_t(red_mask) << 16);
  }
  void Clear() {
    entry_count = 0;
    slots.fill(kEmptySlot);
    UpdateDirect();
  }

  // Chooses the lookup for the current masks, and fills the direct table
  // with the entries when it is chosen.
  void UpdateDirect() {
    const int r = HighBitsOf(red_mask), g = HighBitsOf(green_mask), b = HighBitsOf(blue_mask);
    direct = r >= 0 && g >= 0 && b >= 0 && r + g + b <= kDirectBits;
    if (!direct) return;
    layout = DirectLayout(r, g, b);
    direct_size = size_t(1) << (r + g + b);
    std::fill_n(direct_slots.begin(), direct_size, kEmptySlot);
    for (int i = 0; i < entry_count; ++i) direct_slots[layout.IndexOf(entries[i].color)] = uint16_t(i);
    if (pending_counts.size() < 2 * direct_size) pending_counts.assign(2 * direct_size, 0);
  }

  // Adds the pending counts to the entries (and clears them).
  void FlushCounts() {
    if (!direct) return;
    uint32_t* const first = pending_counts.data();
    uint32_t* const second = first + pending_counts.size() / 2;
    for (size_t i = 0; i < direct_size; ++i) {
      const uint32_t n = first[i] + second[i];
      if (n == 0) continue;
      entries[direct_slots[i]].count += n;
      first[i] = 0;
      second[i] = 0;
    }
  }

  // The slot for a masked colour: the one holding its entry number, or the
  // empty one where that number belongs.
  uint16_t& SlotFor(uint32_t color) {
    return direct ? direct_slots[layout.IndexOf(color)] : slots[Probe(color)];
  }

  // The slot that holds the colour, or the empty slot where it belongs.
  uint32_t Probe(uint32_t color) const {
    uint32_t h = HashOf(color);
    for (;;) {
      const uint16_t e = slots[h];
      if (e == kEmptySlot || entries[e].color == color) return h;
      h = (h + 1) & (kHashSlots - 1);
    }
  }

  // One bit less on one channel: green while red keeps more bits than green,
  // otherwise red while it keeps more than blue, otherwise blue. From full
  // masks that is blue, red, green, blue, red, green, ...
  void LowerPrecision() {
    if (red_mask < green_mask) {
      green_mask = uint8_t(green_mask << 1);
    } else if (red_mask > blue_mask) {
      red_mask = uint8_t(red_mask << 1);
    } else {
      blue_mask = uint8_t(blue_mask << 1);
    }
  }

  // Lowers the precision and turns the histogram of the pixels counted so
  // far into the one a fill at the new masks would have made of them: the
  // entries in order, each colour masked, merged into the first entry of the
  // same masked colour. That first entry is where the new colour was first
  // met, so numbering and counts are those of a fill started again from the
  // first pixel, without reading the pixels again.
  void Coarsen() {
    FlushCounts();
    LowerPrecision();
    const uint32_t mask = Mask();
    const int old_count = entry_count;
    slots.fill(kEmptySlot);
    entry_count = 0;
    for (int i = 0; i < old_count; ++i) {
      const uint32_t color = entries[i].color & mask;
      const uint32_t slot = Probe(color);
      if (slots[slot] != kEmptySlot) {
        entries[slots[slot]].count += entries[i].count;
      } else {
        entries[entry_count] = HistogramEntry{color, entries[i].count, 0};
        slots[slot] = uint16_t(entry_count++);
      }
    }
    UpdateDirect();
  }

  // The entry of a masked colour, a new one when it has none. When the new
  // one would be entry number 2050 the fill at these masks fails: the
  // precision is lowered (see Coarsen), the colour masked again, until it is
  // found or fits. `color` and `mask` come back as they then are.
  HistogramEntry& Find(uint32_t pixel, uint32_t& color, uint32_t& mask) {
    uint16_t& slot = SlotFor(color);
    if (slot != kEmptySlot) [[likely]] return entries[slot];
    return AddColor(pixel, color, mask, &slot);
  }

  [[gnu::noinline]] HistogramEntry& AddColor(uint32_t pixel, uint32_t& color, uint32_t& mask,
                                             uint16_t* slot) {
    while (entry_count == kMaxEntries) {
      Coarsen();
      mask = Mask();
      color = pixel & mask;
      slot = &SlotFor(color);
      if (*slot != kEmptySlot) return entries[*slot];
    }
    entries[entry_count] = HistogramEntry{color, 0, 0};
    *slot = uint16_t(entry_count);
    return entries[entry_count++];
  }

  // Counts every pixel, going on at the failing pixel after each lowering
  // of the precision; with all masks at 0 there is a single colour, so the
  // lowering ends.
  //
  // Once the masks allow the direct table, rows are counted through it.
  // Before that, rows where most pixels repeat their left neighbour are
  // counted by runs; in other rows a test for a repeat would be a branch that
  // fails half the time, so every pixel is looked up. The previous row decides.
  void Fill(const ReductionRows& rows, const uint8_t* src) {
    uint32_t mask = Mask();
    bool by_runs = true;
    for (uint32_t y = 0; y < rows.height; ++y) {
      const uint8_t* s = src + size_t(y) * rows.src_stride;
      if (direct) {
        CountRowDirect(s, rows.width);
        continue;
      }
      uint32_t repeats = 0;
      if (by_runs) {
        uint32_t last_color = 0xFFFFFFFF;
        HistogramEntry* last = nullptr;
        for (uint32_t x = 0; x < rows.width; ++x, s += 3) {
          const uint32_t pixel = PackPixel(s);
          uint32_t color = pixel & mask;
          if (color != last_color) {
            last = &Find(pixel, color, mask);
            last_color = color;
          } else {
            ++repeats;
          }
          ++last->count;
        }
      } else {
        uint32_t previous = 0xFFFFFFFF;
        for (uint32_t x = 0; x < rows.width; ++x, s += 3) {
          const uint32_t pixel = PackPixel(s);
          uint32_t color = pixel & mask;
          ++Find(pixel, color, mask).count;
          repeats += color == previous;
          previous = color;
        }
      }
      by_runs = repeats >= rows.width - rows.width / 8;
    }
    FlushCounts();
  }

  // Counts one row while colours are found through the direct table, a pair
  // of pixels at a time into the two sets of pending counts: neighbouring
  // pixels often share a colour, and one count would then wait for the other.
  void CountRowDirect(const uint8_t* s, uint32_t width) {
    uint32_t x = 0;
    while (x < width) {
      const DirectLayout& l = layout;
      const uint16_t* const table = direct_slots.data();
      uint32_t* const first = pending_counts.data();
      uint32_t* const second = first + pending_counts.size() / 2;
      for (; x + 1 < width; x += 2, s += 6) {
        const uint32_t a = l.Index(s[0], s[1], s[2]);
        const uint32_t b = l.Index(s[3], s[4], s[5]);
        if ((table[a] == kEmptySlot) | (table[b] == kEmptySlot)) break;
        ++first[a];
        ++second[b];
      }
      if (x >= width) return;
      // One pixel through Find: a colour not met yet (which may lower the
      // precision and so change the layout), or the last pixel of the row.
      const uint32_t pixel = PackPixel(s);
      uint32_t mask = Mask();
      uint32_t color = pixel & mask;
      ++Find(pixel, color, mask).count;
      ++x;
      s += 3;
    }
  }

  // Writes each pixel's palette index (every colour of the picture has its
  // entry: the fill counted them all) and, with a palette of palette_size
  // colours, sets each of them to the mean of the pixels of its bucket (the
  // pixels whose masked colour is the entry's), rounded to the nearest value,
  // instead of the masked colour itself: masking only clears low bits, so the
  // masked colour lies below every pixel of its bucket, and a palette of
  // masked colours darkens the whole picture. At full precision a bucket is
  // one colour and its mean that colour, so the palette stays as it is then.
  //
  // One pass does both: each pixel is read before its index is written, and
  // byte x of an 8-bit row never lies past the first byte of pixel x of its
  // 24-bit row, so the destination may be the source.
  void Map(const ReductionRows& rows, const uint8_t* src, uint8_t* dst, int palette_size,
           ColorTable256 table) const {
    const bool means = Mask() != 0xFFFFFF && palette_size > 0;
    // Sums by palette index; the pixels of entries that were not picked for
    // the palette (mapped to a palette colour, not its bucket) go to the last
    // one, which is never read.
    struct Sum {
      uint64_t blue = 0, green = 0, red = 0, pixels = 0;
    };
    std::array<Sum, 257> sums{};
    auto bucket_of = [&](const HistogramEntry& e) -> uint32_t {
      return means && e.count == 0 ? e.index : 256;
    };
    auto add = [&](uint32_t bucket, const uint8_t* s) {
      Sum& sum = sums[bucket];
      sum.blue += s[0];
      sum.green += s[1];
      sum.red += s[2];
      ++sum.pixels;
    };
    if (direct) {
      // The palette index (low byte) and bucket (above it) of every colour
      // straight from its kept bits.
      std::vector<uint32_t> code_of(direct_size);
      for (int i = 0; i < entry_count; ++i) {
        code_of[layout.IndexOf(entries[i].color)] = entries[i].index | (bucket_of(entries[i]) << 8);
      }
      const DirectLayout& l = layout;
      for (uint32_t y = 0; y < rows.height; ++y) {
        const uint8_t* s = src + size_t(y) * rows.src_stride;
        uint8_t* d = dst + size_t(y) * rows.dst_stride;
        if (!means) {
          for (uint32_t x = 0; x < rows.width; ++x, s += 3) d[x] = uint8_t(code_of[l.Index(s[0], s[1], s[2])]);
          continue;
        }
        for (uint32_t x = 0; x < rows.width; ++x, s += 3) {
          const uint32_t code = code_of[l.Index(s[0], s[1], s[2])];
          add(code >> 8, s);
          d[x] = uint8_t(code);
        }
      }
    } else {
      // Through the hash index, with the same choice of loop per row as the fill.
      const uint32_t mask = Mask();
      bool by_runs = true;
      for (uint32_t y = 0; y < rows.height; ++y) {
        const uint8_t* s = src + size_t(y) * rows.src_stride;
        uint8_t* d = dst + size_t(y) * rows.dst_stride;
        uint32_t repeats = 0;
        if (by_runs) {
          uint32_t last_color = 0xFFFFFFFF;
          uint8_t last_index = 0;
          uint32_t last_bucket = 256;
          for (uint32_t x = 0; x < rows.width; ++x, s += 3) {
            const uint32_t color = PackPixel(s) & mask;
            if (color != last_color) {
              const HistogramEntry& e = entries[slots[Probe(color)]];
              last_index = e.index;
              last_bucket = bucket_of(e);
              last_color = color;
            } else {
              ++repeats;
            }
            if (means) add(last_bucket, s);
            d[x] = last_index;
          }
        } else {
          uint32_t previous = 0xFFFFFFFF;
          for (uint32_t x = 0; x < rows.width; ++x, s += 3) {
            const uint32_t color = PackPixel(s) & mask;
            const HistogramEntry& e = entries[slots[Probe(color)]];
            if (means) add(bucket_of(e), s);
            d[x] = e.index;
            repeats += color == previous;
            previous = color;
          }
        }
        by_runs = repeats >= rows.width - rows.width / 8;
      }
    }
    if (!means) return;
    for (int i = 0; i < palette_size; ++i) {
      const Sum& sum = sums[size_t(i)];
      if (sum.pixels == 0) continue;
      const uint64_t half = sum.pixels / 2;
      table[size_t(i)] = TRGBQuad{uint8_t((sum.blue + half) / sum.pixels), uint8_t((sum.green + half) / sum.pixels),
                                  uint8_t((sum.red + half) / sum.pixels), 0};
    }
  }
};

}  // namespace

void ReduceHistogram(const BitmapInfoHeader& info, std::span<const uint8_t> src,
                     std::span<uint8_t> dst, ColorTable256 table, int wanted, uint8_t red_mask,
                     uint8_t green_mask, uint8_t blue_mask) {
  const ReductionRows rows = CheckReductionRows(info, src.size(), dst.size());
  wanted = std::clamp(wanted, 0, 256);

  auto histogram = std::make_unique<ColorHistogram>();
  ColorHistogram& h = *histogram;
  h.red_mask = red_mask;
  h.green_mask = green_mask;
  h.blue_mask = blue_mask;
  h.Clear();
  h.Fill(rows, src.data());

  // Palette: the most frequent colours; the lowest entry number (the colour
  // met first in memory order) wins a tie.
  const int found = std::min(wanted, h.entry_count);
  for (int i = 0; i < found; ++i) {
    int best = 0;
    uint32_t best_count = 0;
    for (int e = 0; e < h.entry_count; ++e) {
      if (h.entries[e].count > best_count) {
        best_count = h.entries[e].count;
        best = e;
      }
    }
    HistogramEntry& entry = h.entries[best];
    entry.index = uint8_t(i);
    entry.count = 0;
    table[i] = TRGBQuad{BlueOf(entry.color), GreenOf(entry.color), RedOf(entry.color), 0};
  }
  for (int i = found; i < 256; ++i) table[i] = TRGBQuad{128, 128, 128, 0};

  // Every colour left out goes to the nearest palette colour, the lowest
  // index winning a tie.
  for (int e = 0; e < h.entry_count; ++e) {
    HistogramEntry& entry = h.entries[e];
    if (entry.count == 0) continue;
    entry.index = NearestPaletteIndex(std::span<const TRGBQuad>(table.data(), size_t(wanted)), RedOf(entry.color),
                                      GreenOf(entry.color), BlueOf(entry.color));
  }

  // The indices, and the palette colours become the means of their
  // buckets; the indices stay those chosen above from the masked colours.
  h.Map(rows, src.data(), dst.data(), found, table);
}

}  // namespace fw
