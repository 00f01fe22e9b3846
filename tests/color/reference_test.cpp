// The histogram and median-cut methods against plain, slow models written
// step by step from their definitions: the histogram fill starts again from
// the first pixel after every lowering of precision (the method itself goes
// on where it failed), and the median cut rescans and relinks every box.
// The two must agree on every palette entry and every index.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <unordered_map>
#include <vector>

#include "color/methods.h"
#include "picture24.h"

namespace fw::test {
namespace {

// ---- histogram, restarting --------------------------------------------------

struct ModelEntry {
  // The masked colour, so pixels that differ in cleared low bits alone share one entry.
  Rgb color;
  // Starts at 1 and is set to 0 once the entry has a palette slot of its own; the later loops read
  // 0 as exactly that mark.
  uint32_t count;
  uint8_t index;
};

// Counts the masked colours, gives the most frequent ones a slot each, sends the rest to the
// nearest slot, and last replaces each used slot by the mean of its own pixels.
std::array<TRGBQuad, 256> ModelHistogram(const Picture24& picture, std::vector<uint8_t>& out,
                                         int wanted) {
  uint8_t masks[3] = {0xFF, 0xFF, 0xFF};  // red, green, blue
  std::vector<ModelEntry> entries;
  // Reads masks by reference: after the counting loop it still masks as the successful pass did,
  // so find succeeds for every pixel.
  auto masked = [&](Rgb c) {
    return Rgb{uint8_t(c.r & masks[0]), uint8_t(c.g & masks[1]), uint8_t(c.b & masks[2])};
  };
  std::unordered_map<uint32_t, int> numbers;  // colour -> entry number
  auto key = [](Rgb c) { return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; };
  auto find = [&](Rgb c) -> int {
    const auto it = numbers.find(key(c));
    return it == numbers.end() ? -1 : it->second;
  };
  // Ends after at most 13 lowerings: by then 4 + 4 + 3 bits remain, which is 2048 colours, and
  // 2049 entries hold them all.
  for (;;) {
    entries.clear();
    numbers.clear();
    bool failed = false;
    // The inner break leaves just the row; the test of failed stops the rows.
    for (uint32_t y = 0; y < picture.Height() && !failed; ++y) {
      for (uint32_t x = 0; x < picture.Width(); ++x) {
        const Rgb c = masked(picture.At(y, x));
        const int e = find(c);
        if (e >= 0) {
          // A known colour is counted even when the table is full; the pass fails on the 2050th
          // distinct one.
          ++entries[size_t(e)].count;
        } else if (entries.size() == 2049) {
          failed = true;
          break;
        } else {
          numbers[key(c)] = int(entries.size());
          entries.push_back({c, 1, 0});
        }
      }
    }
    if (!failed) break;
    // From equal masks the order is blue, red, green: FF FF FF becomes FF FF FE, then FE FF FE,
    // then FE FE FE, and round again.
    if (masks[0] < masks[1]) {
      masks[1] = uint8_t(masks[1] << 1);
    } else if (masks[0] > masks[2]) {
      masks[0] = uint8_t(masks[0] << 1);
    } else {
      masks[2] = uint8_t(masks[2] << 1);
    }
  }
  std::array<TRGBQuad, 256> table;
  // Slots that get no colour stay this grey, and the comparison covers them too.
  table.fill(TRGBQuad{128, 128, 128, 0});
  for (int i = 0; i < wanted && i < int(entries.size()); ++i) {
    size_t best = 0;
    // The strict comparison lets the colour met first in the picture win a tie.
    for (size_t e = 1; e < entries.size(); ++e)
      if (entries[e].count > entries[best].count) best = e;
    entries[best].count = 0;
    entries[best].index = uint8_t(i);
    table[size_t(i)] = TRGBQuad{entries[best].color.b, entries[best].color.g, entries[best].color.r, 0};
  }
  // Entries are left over only when there are more than wanted, so all wanted slots are filled
  // here. Distances are taken to the masked colours, before the means replace them.
  for (ModelEntry& e : entries) {
    if (e.count == 0) continue;
    // Above the largest possible distance, 3 * 255 * 255 = 195075, so slot 0 is accepted at first;
    // later slots must be strictly nearer.
    int best = 0x30000;
    for (int i = 0; i < wanted; ++i) {
      const int db = e.color.b - table[size_t(i)].blue, dg = e.color.g - table[size_t(i)].green,
                dr = e.color.r - table[size_t(i)].red;
      if (db * db + dg * dg + dr * dr < best) {
        best = db * db + dg * dg + dr * dr;
        e.index = uint8_t(i);
      }
    }
  }
  // The bytes beyond the width in each row stay 0 and take part in the comparison.
  out.assign(picture.Stride8() * picture.Height(), 0);
  for (uint32_t y = 0; y < picture.Height(); ++y)
    for (uint32_t x = 0; x < picture.Width(); ++x)
      out[y * picture.Stride8() + x] = entries[size_t(find(masked(picture.At(y, x))))].index;
  // Each palette colour is the rounded mean of the pixels whose masked colour
  // is that entry's (at full precision: the colour itself).
  struct Sum {
    uint64_t r = 0, g = 0, b = 0, n = 0;
  };
  std::vector<Sum> sums(256);
  for (uint32_t y = 0; y < picture.Height(); ++y)
    for (uint32_t x = 0; x < picture.Width(); ++x) {
      const ModelEntry& e = entries[size_t(find(masked(picture.At(y, x))))];
      if (e.count != 0) continue;  // only mapped to a palette colour
      const Rgb c = picture.At(y, x);
      Sum& sum = sums[e.index];
      sum.r += c.r;
      sum.g += c.g;
      sum.b += c.b;
      ++sum.n;
    }
  for (int i = 0; i < 256; ++i) {
    const Sum& sum = sums[size_t(i)];
    if (sum.n == 0) continue;
    // Rounds halves up in integers: total 5 over 2 pixels gives (10 + 2) / 4 = 3.
    auto mean = [&](uint64_t total) { return uint8_t((2 * total + sum.n) / (2 * sum.n)); };
    table[size_t(i)] = TRGBQuad{mean(sum.b), mean(sum.g), mean(sum.r), 0};
  }
  return table;
}

// ---- median cut, rescanning --------------------------------------------------

using Colour12 = int;  // red4 << 8 | green4 << 4 | blue4
// Channel 0 is red, 1 green, 2 blue: 0xA3F gives 10, 3 and 15.
int Value(Colour12 c, int channel) { return (c >> (8 - 4 * channel)) & 15; }

// Sorts n items from lo by one channel. Where equal keys end up matters: the cut is made at a
// position, so two colours with the same value can fall into different boxes.
void ModelSort(std::vector<Colour12>& items, size_t lo, size_t n, int ch) {
  auto key = [&](size_t i) { return Value(items[lo + i], ch); };
  if (n < 8) {
    for (size_t i = 1; i < n; ++i) {
      const Colour12 taken = items[lo + i];
      size_t j = i;
      // Moving past equal keys too reverses their order; a stable sort would give other boxes.
      while (j > 0 && key(j - 1) >= Value(taken, ch)) {
        items[lo + j] = items[lo + j - 1];
        --j;
      }
      items[lo + j] = taken;
    }
    return;
  }
  // The pivot is kept as a value because the swaps may move the item it came from.
  const int pivot = key(n / 2);
  long i = -1, j = long(n);
  for (;;) {
    do ++i; while (key(size_t(i)) < pivot);
    do --j; while (key(size_t(j)) > pivot);
    if (j <= i) break;
    std::swap(items[lo + size_t(i)], items[lo + size_t(j)]);
  }
  // i lies between 1 and n - 1 here, so both parts are shorter than the whole and the recursion
  // ends.
  ModelSort(items, lo, size_t(i), ch);
  ModelSort(items, lo + size_t(i), n - size_t(i), ch);
}

// A box of the colour cube: low and extent are in 8-bit steps, and total is the number of pixels
// in its colours.
struct ModelBox {
  int low[3] = {0, 0, 0};
  int extent[3] = {255, 255, 255};
  std::vector<Colour12> colours;
  uint64_t total = 0;
};

// Starts with one box of all 12-bit colours in use and keeps cutting the widest; a box's number
// becomes its palette index.
std::array<TRGBQuad, 256> ModelMedianCut(const Picture24& picture, std::vector<uint8_t>& out,
                                         int wanted, int& produced) {
  std::vector<uint64_t> count(4096, 0);
  for (uint32_t y = 0; y < picture.Height(); ++y)
    for (uint32_t x = 0; x < picture.Width(); ++x) {
      const Rgb p = picture.At(y, x);
      // Pixel (200, 100, 50) gives 12, 6 and 3, so it is counted at 0xC63.
      ++count[size_t((p.r >> 4) << 8 | (p.g >> 4) << 4 | (p.b >> 4))];
    }
  std::vector<ModelBox> boxes(1);
  for (Colour12 c = 0; c < 4096; ++c)
    if (count[size_t(c)] > 0) boxes[0].colours.push_back(c);
  boxes[0].total = uint64_t(picture.Width()) * picture.Height();
  while (int(boxes.size()) < wanted) {
    int chosen = -1, ch = 0, widest = -1;
    for (size_t b = 0; b < boxes.size(); ++b) {
      if (boxes[b].colours.size() < 2) continue;
      // Ties go to the earlier box, then to red before green before blue.
      for (int k = 0; k < 3; ++k)
        if (boxes[b].extent[k] > widest) {
          widest = boxes[b].extent[k];
          chosen = int(b);
          ch = k;
        }
    }
    if (chosen < 0) break;
    // A copy, written back after the cut; items refers into it, so everything taken from items
    // must be read before the resize.
    ModelBox old_box = boxes[size_t(chosen)];
    std::vector<Colour12>& items = old_box.colours;
    ModelSort(items, 0, items.size(), ch);
    const uint64_t half = old_box.total / 2;
    // Both sides keep at least one colour. With counts 5, 3, 2, 10 half is 10: s grows to 8, then
    // 10, and m = 3 leaves the last colour to the new box.
    size_t m = 1;
    uint64_t s = count[size_t(items[0])];
    while (m + 1 < items.size() && s + count[size_t(items[m])] <= half) s += count[size_t(items[m++])];
    ModelBox new_box = old_box;
    new_box.colours.assign(items.begin() + long(m), items.end());
    new_box.total = old_box.total - s;
    const int k1 = 16 * Value(items[m - 1], ch), k2 = 16 * Value(items[m], ch);
    // Uses the old low, so it comes before low changes. Cutting 0..255 between 112 and 144 gives
    // the new box low 144 and extent 111, the old one extent 112.
    new_box.extent[ch] = (new_box.low[ch] + new_box.extent[ch] - k2) & 255;
    new_box.low[ch] = k2;
    old_box.extent[ch] = (k1 - old_box.low[ch]) & 255;
    old_box.colours.resize(m);
    old_box.total = s;
    boxes[size_t(chosen)] = old_box;
    boxes.push_back(new_box);
  }
  produced = int(boxes.size());
  std::array<TRGBQuad, 256> table{};
  std::vector<uint8_t> index(4096, 0);
  for (size_t b = 0; b < boxes.size(); ++b) {
    int sum[3] = {0, 0, 0};
    for (Colour12 c : boxes[b].colours) {
      index[size_t(c)] = uint8_t(b);
      for (int k = 0; k < 3; ++k) sum[k] += Value(c, k);
    }
    const int n = int(boxes[b].colours.size());
    // The mean weighs each colour once, whatever its pixel count: values 3 and 4 give (112 + 15) /
    // 2 = 63, and a lone 15 gives 255.
    const int r = (16 * sum[0] + 15) / n, g = (16 * sum[1] + 15) / n, bl = (16 * sum[2] + 15) / n;
    // A box with no channel above 16 stays black: a lone colour 0 would otherwise come out as 15,
    // 15, 15.
    if (r > 16 || g > 16 || bl > 16) table[b] = TRGBQuad{uint8_t(bl), uint8_t(g), uint8_t(r), 0};
  }
  out.assign(picture.Stride8() * picture.Height(), 0);
  for (uint32_t y = 0; y < picture.Height(); ++y)
    for (uint32_t x = 0; x < picture.Width(); ++x) {
      const Rgb p = picture.At(y, x);
      out[y * picture.Stride8() + x] = index[size_t((p.r >> 4) << 8 | (p.g >> 4) << 4 | (p.b >> 4))];
    }
  return table;
}

// ---- pictures -----------------------------------------------------------------

struct PictureKind {
  const char* name;
  uint32_t width, height;
  int spread;   // colour range around the gradient
  int palette;  // 0: any colour; otherwise colours drawn from this many
};

// The same kind and seed give the same picture: mt19937's sequence is fixed by the standard, and
// plain remainders are used on it.
Picture24 MakePicture(const PictureKind& kind, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<Rgb> few;
  for (int i = 0; i < kind.palette; ++i)
    few.push_back({uint8_t(random()), uint8_t(random()), uint8_t(random())});
  Picture24 picture(kind.width, kind.height);
  for (uint32_t y = 0; y < kind.height; ++y) {
    for (uint32_t x = 0; x < kind.width; ++x) {
      if (kind.palette > 0) {
        // Runs of one colour, as in drawings.
        picture.Set(y, x, few[(random() % 4 == 0 ? random() : (x / 3 + y)) % few.size()]);
        continue;
      }
      // Wraps past 255: base 250 plus 10 gives 4.
      auto channel = [&](int base) {
        return uint8_t((base + int(random() % uint32_t(kind.spread + 1))) & 0xFF);
      };
      picture.Set(y, x, {channel(int(x * 5)), channel(int(y * 3)), channel(int(x + y))});
    }
  }
  return picture;
}

// SmoothGradient alone has 61 * 37 = 2257 distinct colours, more than the 2049 entries, so it
// already forces a lowering.
const PictureKind kKinds[] = {
    {"OnePixel", 1, 1, 0, 0},
    {"SmoothGradient", 61, 37, 0, 0},
    {"NoisyPhoto", 80, 90, 24, 0},
    {"AnyColour", 70, 70, 255, 0},
    {"Drawing40Colours", 33, 29, 0, 40},
    {"Drawing300Colours", 47, 50, 0, 300},
    {"WideRow", 3001, 1, 255, 0},
};

class ReferenceTest : public ::testing::TestWithParam<PictureKind> {};

TEST_P(ReferenceTest, HistogramMatchesRestartingModel) {
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    const Picture24 picture = MakePicture(GetParam(), seed);
    for (int wanted : {256, 16}) {
      std::vector<uint8_t> expected_rows;
      const std::array<TRGBQuad, 256> expected = ModelHistogram(picture, expected_rows, wanted);
      Reduced out;
      out.stride = picture.Stride8();
      out.rows.assign(expected_rows.size(), 0);
      ReduceHistogram(picture.Info(), picture.Source(), out.rows, out.table, wanted);
      ASSERT_EQ(out.table, expected) << "seed " << seed << ", wanted " << wanted;
      ASSERT_EQ(out.rows, expected_rows) << "seed " << seed << ", wanted " << wanted;
    }
  }
}

TEST_P(ReferenceTest, MedianCutMatchesRescanningModel) {
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    const Picture24 picture = MakePicture(GetParam(), seed);
    // 2 allows a single cut, and 37 ends the cutting at a count that is no power of two.
    for (int wanted : {256, 37, 2}) {
      std::vector<uint8_t> expected_rows;
      int expected_count = 0;
      const std::array<TRGBQuad, 256> expected =
          ModelMedianCut(picture, expected_rows, wanted, expected_count);
      Reduced out;
      out.stride = picture.Stride8();
      // The model's padding is 0, so the method has to overwrite each 0xEE, the row padding
      // included.
      out.rows.assign(expected_rows.size(), 0xEE);
      const int produced =
          ReduceMedianCut(picture.Info(), picture.Source(), out.rows, out.table, wanted);
      ASSERT_EQ(produced, expected_count) << "seed " << seed << ", wanted " << wanted;
      ASSERT_EQ(out.table, expected) << "seed " << seed << ", wanted " << wanted;
      ASSERT_EQ(out.rows, expected_rows) << "seed " << seed << ", wanted " << wanted;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Pictures, ReferenceTest, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fw::test
