// The popularity reduction: palette order, exactness for small pictures,
// nearest-colour mapping, and the lowering of precision past 2049 colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "color/methods.h"
#include "picture24.h"

namespace fw::test {
namespace {

const TRGBQuad kMidGrey{128, 128, 128, 0};

void ExpectMidGreyFrom(const Reduced& out, int first) {
  for (int i = first; i < 256; ++i) EXPECT_EQ(out.table[i], kMidGrey) << "entry " << i;
}

TEST(HistogramTest, WhitePictureIsOneEntryAndMidGreyRest) {
  Picture24 picture(5, 3);
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 5; ++x) picture.Set(y, x, {255, 255, 255});
  const Reduced out = RunInPlace(picture, RunHistogram);
  EXPECT_EQ(out.table[0], (TRGBQuad{255, 255, 255, 0}));
  ExpectMidGreyFrom(out, 1);
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 5; ++x) EXPECT_EQ(out.Index(y, x), 0);
}

TEST(HistogramTest, PaletteByFrequencyTiesInMemoryOrder) {
  const Rgb a{10, 20, 30}, b{200, 0, 0}, c{0, 0, 200}, d{1, 2, 3};
  // Memory row 0 is the bottom row: C is met before A in memory order,
  // although A comes first reading the picture from the top.
  const Picture24 picture({{d, c, b, b}, {a, b, a, c}});
  const Reduced out = RunApart(picture, RunHistogram);
  EXPECT_EQ(ColorOf(out.table[0]), b);  // 3 pixels
  EXPECT_EQ(ColorOf(out.table[1]), c);  // 2 pixels, first at memory position 1
  EXPECT_EQ(ColorOf(out.table[2]), a);  // 2 pixels, first at memory position 4
  EXPECT_EQ(ColorOf(out.table[3]), d);  // 1 pixel
  for (int i = 0; i < 4; ++i) EXPECT_EQ(out.table[i].reserved, 0);
  ExpectMidGreyFrom(out, 4);
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(out.ColorAt(y, x), picture.At(y, x));
  // The filler bytes of the destination rows are skipped, not written.
  EXPECT_EQ(out.rows.size(), 8u);
}

// Up to 256 distinct colours fit the palette at full precision, so every
// pixel comes back as its own colour.
TEST(HistogramTest, AtMost256ColoursComeOutExact) {
  Picture24 picture(67, 7);  // odd width: row padding on both sides
  uint32_t n = 0;
  for (uint32_t y = 0; y < picture.Height(); ++y) {
    for (uint32_t x = 0; x < picture.Width(); ++x, ++n) {
      const uint32_t k = (n * 7) % 256;  // all 256 colours, unevenly often
      picture.Set(y, x, {uint8_t(k), uint8_t(255 - k), uint8_t(k * 3)});
    }
  }
  const Reduced out = RunInPlace(picture, RunHistogram);
  std::set<uint32_t> seen;
  for (int i = 0; i < 256; ++i) {
    seen.insert(out.table[i].red | out.table[i].green << 8 | out.table[i].blue << 16);
  }
  EXPECT_EQ(seen.size(), 256u);  // no mid-grey filler: 256 distinct colours
  for (uint32_t y = 0; y < picture.Height(); ++y)
    for (uint32_t x = 0; x < picture.Width(); ++x)
      ASSERT_EQ(out.ColorAt(y, x), picture.At(y, x)) << y << "," << x;
}

// 256 colours on a grid of step 16 appear twice, 44 others once: the
// frequent ones form the palette, each other goes to its nearest.
TEST(HistogramTest, MoreThan256ColoursMapToNearestPaletteColour) {
  auto grid = [](int k) { return Rgb{uint8_t((k % 16) * 16), uint8_t((k / 16) * 16), 100}; };
  std::vector<Rgb> pixels;
  for (int round = 0; round < 2; ++round)
    for (int k = 0; k < 256; ++k) pixels.push_back(grid(k));
  struct Single {
    Rgb color;
    int expected;
  };
  std::vector<Single> singles;
  for (int k = 0; k < 43; ++k) {
    Rgb c = grid(k * 6);
    c.b = 101;  // distance 1 from grid colour k * 6, at least 16 from the others
    singles.push_back({c, k * 6});
  }
  // Half-way between grid colours 5 (80, 0) and 6 (96, 0): the lower index wins.
  singles.push_back({Rgb{88, 0, 100}, 5});
  for (const Single& s : singles) pixels.push_back(s.color);

  const Picture24 picture = Picture24::Row(pixels);
  const Reduced out = RunInPlace(picture, RunHistogram);
  for (int k = 0; k < 256; ++k) EXPECT_EQ(ColorOf(out.table[k]), grid(k)) << "entry " << k;
  for (size_t i = 0; i < singles.size(); ++i) {
    EXPECT_EQ(out.Index(0, uint32_t(512 + i)), singles[i].expected) << "single " << i;
  }
  for (uint32_t x = 0; x < 512; ++x) EXPECT_EQ(out.Index(0, x), x % 256);
}

TEST(HistogramTest, WantedCountAndStartingMasks) {
  const Rgb a{200, 200, 200}, b{10, 10, 10}, c{190, 180, 185}, d{195, 210, 150};
  const Picture24 picture = Picture24::Row({a, a, a, b, b, c, d});
  Reduced out;
  out.stride = picture.Stride8();
  out.rows.assign(out.stride, 0);
  ReduceHistogram(picture.Info(), picture.Source(), out.rows, out.table, 2);
  EXPECT_EQ(ColorOf(out.table[0]), a);
  EXPECT_EQ(ColorOf(out.table[1]), b);
  ExpectMidGreyFrom(out, 2);
  EXPECT_EQ(out.Index(0, 5), 0);  // c is nearest to a

  EXPECT_EQ(out.Index(0, 6), 0);  // so is d

  // Masks given by the caller apply from the first fill on: under them d
  // falls into a's bucket (192, 192, 128). Each palette colour is the mean of
  // its bucket's pixels, rounded, not the masked colour.
  ReduceHistogram(picture.Info(), picture.Source(), out.rows, out.table, 256, 0xF0, 0xC0, 0x80);
  EXPECT_EQ(ColorOf(out.table[0]), (Rgb{199, 203, 188}));  // (3a + d) / 4
  EXPECT_EQ(ColorOf(out.table[1]), b);
  EXPECT_EQ(ColorOf(out.table[2]), c);
  ExpectMidGreyFrom(out, 3);
  EXPECT_EQ(out.Index(0, 6), 0);
}

// A photo-like picture of far more than 2049 colours (smooth gradients,
// noise, highlights of pure white): the palette colours are the means of
// their buckets, so the reduced picture is neither darker nor tinted and
// white stays white.
TEST(HistogramTest, PhotoKeepsItsBrightnessAndWhite) {
  Picture24 picture(160, 120);
  uint32_t seed = 12345;
  auto noise = [&] {
    seed = seed * 1103515245u + 12345u;
    return int((seed >> 16) % 9) - 4;
  };
  for (uint32_t y = 0; y < picture.Height(); ++y)
    for (uint32_t x = 0; x < picture.Width(); ++x) {
      const bool highlight = (x / 20 + y / 20) % 5 == 0;
      const auto channel = [&](int v) { return uint8_t(std::clamp(v + noise(), 0, 255)); };
      picture.Set(y, x, highlight ? Rgb{255, 255, 255}
                                  : Rgb{channel(int(x * 255 / 159)), channel(int(y * 2 + 10)),
                                        channel(int((x + y) * 255 / 278))});
    }
  const Reduced out = RunApart(picture, RunHistogram);
  double error[3] = {0, 0, 0};
  for (uint32_t y = 0; y < picture.Height(); ++y)
    for (uint32_t x = 0; x < picture.Width(); ++x) {
      const Rgb want = picture.At(y, x), got = out.ColorAt(y, x);
      error[0] += int(got.r) - int(want.r);
      error[1] += int(got.g) - int(want.g);
      error[2] += int(got.b) - int(want.b);
      if (want == (Rgb{255, 255, 255})) {
        ASSERT_EQ(got, want) << y << "," << x;
      }
    }
  const double pixels = double(picture.Width() * picture.Height());
  for (int ch = 0; ch < 3; ++ch) {
    // Masked colours gave about -1.5 per lost bit; means leave only rounding.
    EXPECT_LT(std::abs(error[ch] / pixels), 0.75) << "channel " << ch;
  }
}

// Pictures of 2050 colours, pairs of which differ in one bit of one channel
// only: the fill succeeds once that bit is masked off. The most frequent
// colour (3, 3, 3) shows which bits were lost.
struct PrecisionCase {
  const char* name;
  int pair_channel;  // 0 red, 1 green, 2 blue: the channel whose values pair up
  int pair_bit;      // the bit in which the pair differs
  int colors;        // 2049 or 2050
  uint8_t red_mask, green_mask, blue_mask;
};

Picture24 PrecisionPicture(const PrecisionCase& c) {
  std::vector<Rgb> pixels;
  for (int i = 0; i <= 1024; ++i) {
    for (int d = 0; d < 2; ++d) {
      if (int(pixels.size()) == c.colors) break;
      // Two channels carry i in values of the form 4k + 3: no two of them
      // share a value once one or two low bits are gone.
      const uint8_t u = uint8_t(4 * (i / 64) + 3), v = uint8_t(4 * (i % 64) + 3);
      // The pair channel: 3 or 2 (bit 0), 3 or 1 (bit 1).
      const uint8_t w = uint8_t(3 - (d == 0 ? 1 << c.pair_bit : 0));
      switch (c.pair_channel) {
        case 0: pixels.push_back({w, u, v}); break;
        case 1: pixels.push_back({u, w, v}); break;
        default: pixels.push_back({u, v, w}); break;
      }
    }
  }
  for (int extra = 0; extra < 4; ++extra) pixels.push_back({3, 3, 3});
  Picture24 picture(79, uint32_t((pixels.size() + 78) / 79));
  for (size_t n = 0; n < picture.Width() * picture.Height(); ++n) {
    // Filling the last row with more (3, 3, 3) keeps it the most frequent.
    picture.Set(uint32_t(n / 79), uint32_t(n % 79), n < pixels.size() ? pixels[n] : Rgb{3, 3, 3});
  }
  return picture;
}

class HistogramPrecisionTest : public ::testing::TestWithParam<PrecisionCase> {};

TEST_P(HistogramPrecisionTest, LowersBlueRedGreenInTurn) {
  const PrecisionCase& c = GetParam();
  const Picture24 picture = PrecisionPicture(c);
  const Reduced out = RunInPlace(picture, RunHistogram);
  const auto masked = [&](Rgb p) {
    return Rgb{uint8_t(p.r & c.red_mask), uint8_t(p.g & c.green_mask), uint8_t(p.b & c.blue_mask)};
  };
  // The partner of (3, 3, 3) differs from it in the pair bit only: it shares
  // the most frequent colour's entry exactly when that bit was lost.
  Rgb partner{3, 3, 3};
  const uint8_t w = uint8_t(3 - (1 << c.pair_bit));
  (c.pair_channel == 0 ? partner.r : c.pair_channel == 1 ? partner.g : partner.b) = w;
  const bool lost = masked(partner) == masked(Rgb{3, 3, 3});
  // The entry's colour is the mean of the pixels of its bucket.
  uint64_t sum[3] = {0, 0, 0}, n = 0;
  bool partner_seen = false;
  for (uint32_t y = 0; y < picture.Height(); ++y)
    for (uint32_t x = 0; x < picture.Width(); ++x) {
      const Rgb p = picture.At(y, x);
      if (p == partner && !partner_seen) {
        EXPECT_EQ(out.Index(y, x) == 0, lost) << y << "," << x;
        partner_seen = true;
      }
      if (!(masked(p) == masked(Rgb{3, 3, 3}))) continue;
      sum[0] += p.r;
      sum[1] += p.g;
      sum[2] += p.b;
      ++n;
    }
  ASSERT_TRUE(partner_seen);
  const auto mean = [&](uint64_t total) { return uint8_t((2 * total + n) / (2 * n)); };
  EXPECT_EQ(ColorOf(out.table[0]), (Rgb{mean(sum[0]), mean(sum[1]), mean(sum[2])}));
  // The most frequent colour's pixels all map to it.
  for (uint32_t y = 0; y < picture.Height(); ++y)
    for (uint32_t x = 0; x < picture.Width(); ++x)
      if (picture.At(y, x) == Rgb{3, 3, 3}) {
        EXPECT_EQ(out.Index(y, x), 0) << y << "," << x;
      }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HistogramPrecisionTest,
    ::testing::Values(
        PrecisionCase{"Exactly2049FitAtFullPrecision", 2, 0, 2049, 0xFF, 0xFF, 0xFF},
        PrecisionCase{"The2050thLowersBlue", 2, 0, 2050, 0xFF, 0xFF, 0xFE},
        PrecisionCase{"ThenRed", 0, 0, 2050, 0xFE, 0xFF, 0xFE},
        PrecisionCase{"ThenGreen", 1, 0, 2050, 0xFE, 0xFE, 0xFE},
        PrecisionCase{"ThenBlueAgain", 2, 1, 2050, 0xFE, 0xFE, 0xFC}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fw::test
