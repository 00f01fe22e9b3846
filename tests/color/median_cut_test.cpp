// The median cut: palette of one-colour pictures, the split rule and the
// order the sort leaves among equal values.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "color/methods.h"
#include "picture24.h"

namespace fw::test {
namespace {

Reduced MedianCut(const Picture24& picture, int wanted) {
  Reduced out;
  out.stride = picture.Stride8();
  out.rows.assign(out.stride * picture.Height(), 0xEE);
  out.produced = ReduceMedianCut(picture.Info(), picture.Source(), out.rows, out.table, wanted);
  return out;
}

void ExpectZeroFrom(const Reduced& out, int first) {
  for (int i = first; i < 256; ++i) EXPECT_EQ(out.table[i], TRGBQuad{}) << "entry " << i;
}

struct OneColourCase {
  Rgb color;
  TRGBQuad entry;
};

class MedianCutOneColourTest : public ::testing::TestWithParam<OneColourCase> {};

TEST_P(MedianCutOneColourTest, OneBoxOneEntry) {
  Picture24 picture(3, 2);
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 3; ++x) picture.Set(y, x, GetParam().color);
  const Reduced out = RunInPlace(picture, RunMedianCut);
  EXPECT_EQ(out.produced, 1);
  EXPECT_EQ(out.table[0], GetParam().entry);
  ExpectZeroFrom(out, 1);
  for (uint32_t y = 0; y < 2; ++y) {
    for (uint32_t x = 0; x < 3; ++x) EXPECT_EQ(out.Index(y, x), 0);
    EXPECT_EQ(out.Index(y, 3), 0);  // the destination rows are cleared, filler included
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MedianCutOneColourTest,
    ::testing::Values(OneColourCase{{0xF0, 0xFF, 0xF7}, {255, 255, 255, 0}},
                      OneColourCase{{0x80, 0x8F, 0x00}, {15, 143, 143, 0}},
                      // Every channel below 0x10: black, not (15, 15, 15).
                      OneColourCase{{0x0F, 0x05, 0x00}, {0, 0, 0, 0}},
                      // One channel at 0x10 keeps the mean.
                      OneColourCase{{0x10, 0x00, 0x00}, {15, 15, 31, 0}}));

TEST(MedianCutTest, FewerColoursThanWantedGiveOneEntryEach) {
  // Five 12-bit colours; the pairs differ only in the low four bits.
  const Rgb a{0x12, 0x34, 0x56}, a2{0x1F, 0x3A, 0x50}, b{0xF0, 0x00, 0x00}, c{0x00, 0xF0, 0x00},
      d{0x00, 0x00, 0xF0}, e{0x80, 0x80, 0x80}, e2{0x8F, 0x8F, 0x8F};
  const Picture24 picture({{a, b, c, d}, {e, a2, e2, a}});
  const Reduced out = MedianCut(picture, 256);
  EXPECT_EQ(out.produced, 5);
  ExpectZeroFrom(out, 5);
  EXPECT_EQ(out.Index(1, 1), out.Index(0, 0));  // a2 with a
  EXPECT_EQ(out.Index(1, 3), out.Index(0, 0));
  EXPECT_EQ(out.Index(1, 2), out.Index(1, 0));  // e2 with e
  std::set<uint8_t> indices{out.Index(0, 0), out.Index(0, 1), out.Index(0, 2), out.Index(0, 3),
                            out.Index(1, 0)};
  EXPECT_EQ(indices.size(), 5u);
  EXPECT_EQ(ColorOf(out.table[out.Index(0, 0)]), (Rgb{0x1F, 0x3F, 0x5F}));
  EXPECT_EQ(ColorOf(out.table[out.Index(0, 1)]), (Rgb{0xFF, 0x0F, 0x0F}));
  EXPECT_EQ(ColorOf(out.table[out.Index(1, 0)]), (Rgb{0x8F, 0x8F, 0x8F}));
}

TEST(MedianCutTest, TwoColoursSplitOneEachWhateverTheCounts) {
  // Same red and green: the first split is on red (all extents 255), where
  // both are equal; the insertion sort puts the later colour first.
  const Rgb few{0x80, 0x40, 0x10}, many{0x80, 0x40, 0xF0};
  Picture24 picture(40, 25);
  for (uint32_t y = 0; y < 25; ++y)
    for (uint32_t x = 0; x < 40; ++x) picture.Set(y, x, many);
  picture.Set(7, 13, few);
  const Reduced out = MedianCut(picture, 256);
  EXPECT_EQ(out.produced, 2);
  EXPECT_EQ(out.table[0], (TRGBQuad{255, 79, 143, 0}));
  EXPECT_EQ(out.table[1], (TRGBQuad{31, 79, 143, 0}));
  EXPECT_EQ(out.Index(7, 13), 1);
  EXPECT_EQ(out.Index(0, 0), 0);
  EXPECT_EQ(out.Index(24, 39), 0);
}

// Red values 0x00, 0x20, 0x40, 0x60 (a, b, c, d) with 1, 1, 1 and 10 pixels.
// First split, on red: half of 13 is 6, so a, b, c stay (the walk stops
// before the last colour) and d moves to box 1; box 0's red extent becomes
// 64. Second split, on green (extent 255, all equal): the insertion sort
// reverses the equal values to c, b, a; half of 3 is 1, so c stays and b, a
// go to box 2.
TEST(MedianCutTest, SplitAtPixelMedianAndEqualValuesReversed) {
  const Rgb a{0x00, 0x80, 0x80}, b{0x20, 0x80, 0x80}, c{0x40, 0x80, 0x80}, d{0x60, 0x80, 0x80};
  std::vector<Rgb> pixels{a, b, c};
  for (int i = 0; i < 10; ++i) pixels.push_back(d);
  const Picture24 picture = Picture24::Row(pixels);

  const Reduced out = MedianCut(picture, 3);
  EXPECT_EQ(out.produced, 3);
  EXPECT_EQ(out.table[0], (TRGBQuad{143, 143, 79, 0}));   // c
  EXPECT_EQ(out.table[1], (TRGBQuad{143, 143, 111, 0}));  // d
  // b and a: (16 x (2 + 0) + 15) div 2 = 23 red, (16 x 16 + 15) div 2 = 135.
  EXPECT_EQ(out.table[2], (TRGBQuad{135, 135, 23, 0}));
  ExpectZeroFrom(out, 3);
  EXPECT_EQ(out.Index(0, 0), 2);
  EXPECT_EQ(out.Index(0, 1), 2);
  EXPECT_EQ(out.Index(0, 2), 0);
  for (uint32_t x = 3; x < 13; ++x) EXPECT_EQ(out.Index(0, x), 1);

  // A box whose first colour holds more than half its pixels still splits
  // after that first colour.
  const Picture24 heavy = Picture24::Row({a, a, a, a, a, b, d});
  const Reduced split = MedianCut(heavy, 2);
  EXPECT_EQ(split.produced, 2);
  for (uint32_t x = 0; x < 5; ++x) EXPECT_EQ(split.Index(0, x), 0);
  EXPECT_EQ(split.Index(0, 5), 1);
  EXPECT_EQ(split.Index(0, 6), 1);
}

// Eight colours equal on red, the split channel: the partition swaps them
// end for end (0..7 becomes 7..0, split at 4) and the insertion sorts of the
// halves reverse each again, leaving green values 4, 5, 6, 7, 0, 1, 2, 3.
// With one pixel each, the first four of that order stay in box 0.
TEST(MedianCutTest, PartitionOrderOfEqualValues) {
  std::vector<Rgb> pixels;
  for (int g = 0; g < 8; ++g) pixels.push_back({0x80, uint8_t(g * 16), 0x00});
  const Picture24 picture = Picture24::Row(pixels);
  const Reduced out = MedianCut(picture, 2);
  EXPECT_EQ(out.produced, 2);
  // Means: red (16 x 32 + 15) div 4 = 131; green (16 x 22 + 15) div 4 = 91
  // and (16 x 6 + 15) div 4 = 27; blue 15 div 4 = 3.
  EXPECT_EQ(out.table[0], (TRGBQuad{3, 91, 131, 0}));
  EXPECT_EQ(out.table[1], (TRGBQuad{3, 27, 131, 0}));
  for (uint32_t x = 0; x < 8; ++x) EXPECT_EQ(out.Index(0, x), x < 4 ? 1 : 0) << x;

  // With ten pixels of green 4 the first colour of that order alone holds
  // more than half (10 of 17); an insertion sort would have put 7, 6, 5 first.
  std::vector<Rgb> weighted = pixels;
  for (int i = 0; i < 9; ++i) weighted.push_back(pixels[4]);
  const Reduced split = MedianCut(Picture24::Row(weighted), 2);
  EXPECT_EQ(split.table[0], (TRGBQuad{15, 79, 143, 0}));
  // The other seven: red (16 x 56 + 15) div 7 = 130, green (16 x 24 + 15)
  // div 7 = 57, blue 15 div 7 = 2.
  EXPECT_EQ(split.table[1], (TRGBQuad{2, 57, 130, 0}));
  for (uint32_t x = 0; x < weighted.size(); ++x) {
    EXPECT_EQ(split.Index(0, x), weighted[x].g == 0x40 ? 0 : 1) << x;
  }
}

// The mean of a box is black when no channel is above 16: sixteen colours
// whose red values add up to 16 give red (16 x 16 + 15) div 16 = 16.
TEST(MedianCutTest, MeanOf16OrLessIsBlack) {
  std::vector<Rgb> pixels;
  auto add = [&](int r4, int g4, int b4) {
    pixels.push_back({uint8_t(r4 << 4), uint8_t(g4 << 4), uint8_t(b4 << 4)});
  };
  for (int i = 0; i < 8; ++i) add(i >> 2, (i >> 1) & 1, i & 1);
  add(2, 0, 0), add(2, 0, 1), add(2, 1, 0), add(2, 1, 1);
  add(0, 2, 0), add(0, 2, 1), add(1, 2, 0), add(3, 0, 0);
  const Reduced out = MedianCut(Picture24::Row(pixels), 1);
  EXPECT_EQ(out.produced, 1);
  EXPECT_EQ(out.table[0], TRGBQuad{});

  // Red 4 instead of 3 in the last colour: red adds up to 17, its mean is
  // (16 x 17 + 15) div 16 = 17 and the mean colour stays.
  pixels.back() = Rgb{0x40, 0x00, 0x00};
  const Reduced brighter = MedianCut(Picture24::Row(pixels), 1);
  EXPECT_EQ(brighter.table[0], (TRGBQuad{7, 12, 17, 0}));
}

// Whatever the boxes, each entry is the plain mean of the distinct 12-bit
// colours mapped to it, and 256 entries are in use.
TEST(MedianCutTest, ManyColoursEntryIsMeanOfItsColours) {
  Picture24 picture(64, 64);
  for (uint32_t y = 0; y < 64; ++y)
    for (uint32_t x = 0; x < 64; ++x)
      picture.Set(y, x, {uint8_t(x * 4), uint8_t(y * 4), uint8_t((x * y) & 0xFF)});
  const Reduced out = RunInPlace(picture, RunMedianCut);
  EXPECT_EQ(out.produced, 256);
  std::map<int, std::set<int>> colours_of;  // palette index -> 12-bit colours
  for (uint32_t y = 0; y < 64; ++y) {
    for (uint32_t x = 0; x < 64; ++x) {
      const Rgb p = picture.At(y, x);
      colours_of[out.Index(y, x)].insert((p.r >> 4) << 8 | (p.g >> 4) << 4 | (p.b >> 4));
    }
  }
  EXPECT_EQ(colours_of.size(), 256u);
  for (const auto& [index, colours] : colours_of) {
    int sum[3] = {0, 0, 0};
    for (int c : colours) {
      sum[0] += c >> 8;
      sum[1] += (c >> 4) & 15;
      sum[2] += c & 15;
    }
    const int n = int(colours.size());
    TRGBQuad mean{uint8_t((16 * sum[2] + 15) / n), uint8_t((16 * sum[1] + 15) / n),
                  uint8_t((16 * sum[0] + 15) / n), 0};
    if (mean.red <= 16 && mean.green <= 16 && mean.blue <= 16) mean = TRGBQuad{};
    EXPECT_EQ(out.table[index], mean) << "entry " << index;
  }
}

}  // namespace
}  // namespace fw::test
