// The picture-independent palettes: 7 x 8 x 4 and 6 x 6 x 6 grids with their
// nearest-level tables, the channel cycle and the grey ramp.
#include <gtest/gtest.h>

#include "color/methods.h"
#include "picture24.h"

namespace fw::test {
namespace {

// Checks the fixed palettes in two ways: the colour table a method produces, and the index it
// gives to chosen colours. Tests pass a small picture and a method to RunInPlace and read table
// and Index from the result; ExpectIndices does this for a list of colours at once. A grid index
// is built from levels, red counting most and blue least. TRGBQuad values are written blue, green,
// red, the reverse of Rgb.
struct PixelCase {
  Rgb color;
  int index;
};

// Runs the method over one row holding every case's colour and checks each index.
void ExpectIndices(MethodFn method, const std::vector<PixelCase>& cases) {
  // Case i becomes column i of the row, which is why the loop below can use one subscript for
  // both.
  std::vector<Rgb> pixels;
  for (const PixelCase& c : cases) pixels.push_back(c.color);
  const Reduced out = RunInPlace(Picture24::Row(pixels), method);
  for (size_t i = 0; i < cases.size(); ++i) {
    const Rgb& c = cases[i].color;
    EXPECT_EQ(out.Index(0, uint32_t(i)), cases[i].index)
        << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
  }
}

TEST(Fixed784Test, ColourTable) {
  // The table does not depend on the picture, so a single black pixel is enough to obtain it.
  const Reduced out = RunInPlace(Picture24::Row({{0, 0, 0}}), RunFixed784);
  EXPECT_EQ(out.table[0], (TRGBQuad{0, 0, 0, 0}));
  // Red level 3 (128), green level 5 (182), blue level 2 (170).
  EXPECT_EQ(out.table[3 * 32 + 5 * 4 + 2], (TRGBQuad{170, 182, 128, 0}));
  EXPECT_EQ(out.table[1 * 32 + 1 * 4 + 1], (TRGBQuad{85, 36, 43, 0}));
  // The last grid entry: 6 * 32 + 7 * 4 + 3 = 223. The 7 * 8 * 4 = 224 colours leave 32 entries,
  // which hold a filler whose reserved byte is 128 too.
  EXPECT_EQ(out.table[223], (TRGBQuad{255, 255, 255, 0}));
  for (int i = 224; i < 256; ++i) EXPECT_EQ(out.table[i], (TRGBQuad{128, 128, 128, 128})) << i;
}

// Colours sit on both sides of a switch. Red 65 is 22 from 43 but 20 from 85, so it moves on to
// level 2, entry 64.
TEST(Fixed784Test, NearestLevelsLowerLevelWinsTies) {
  ExpectIndices(RunFixed784,
                {
                    {{64, 0, 0}, 1 * 32},  // 43 and 85 equally far: 43
                    {{65, 0, 0}, 2 * 32},
                    {{149, 0, 0}, 3 * 32},  // 128 and 170: 128
                    {{234, 0, 0}, 5 * 32},  // 213 and 255: 213
                    {{0, 18, 0}, 0},        // 0 and 36: 0
                    {{0, 19, 0}, 1 * 4},
                    {{0, 91, 0}, 2 * 4},   // 73 and 109: 73
                    {{0, 164, 0}, 4 * 4},  // 146 and 182: 146
                    {{0, 237, 0}, 6 * 4},  // 219 and 255: 219
                    {{0, 0, 42}, 0},
                    {{0, 0, 43}, 1},
                    {{0, 0, 128}, 2},  // 85 and 170: 43 against 42
                    {{255, 255, 255}, 223},
                    {{128, 182, 170}, 3 * 32 + 5 * 4 + 2},
                });
}

TEST(Fixed666Test, ColourTableAndNearestLevels) {
  const Reduced out = RunInPlace(Picture24::Row({{0, 0, 0}}), RunFixed666);
  // Levels are 51 apart, so red 1, green 2, blue 3 is (51, 102, 153) at entry 36 + 12 + 3 = 51.
  EXPECT_EQ(out.table[1 * 36 + 2 * 6 + 3], (TRGBQuad{153, 102, 51, 0}));
  EXPECT_EQ(out.table[215], (TRGBQuad{255, 255, 255, 0}));
  for (int i = 216; i < 256; ++i) EXPECT_EQ(out.table[i], (TRGBQuad{128, 128, 128, 128})) << i;
  // The odd spacing of 51 rules out ties: 25 is nearer to 0, and 26 is nearer to 51.
  ExpectIndices(RunFixed666, {
                                 {{25, 0, 0}, 0},
                                 {{26, 0, 0}, 36},
                                 {{0, 76, 0}, 6},   // 51 and 102: 25 against 26
                                 {{0, 77, 0}, 12},  // 26 against 25
                                 {{0, 0, 229}, 4},  // 204 and 255: 25 against 26
                                 {{0, 0, 230}, 5},
                                 {{51, 102, 153}, 51},
                                 {{255, 255, 255}, 215},
                             });
}

TEST(ChannelCycleTest, ChannelsAlternateAlongDiagonals) {
  // Memory row 0: red, green, blue codes for columns 0, 1, 2; row 1 starts
  // one step on: green, blue, red.
  const Rgb p{200, 100, 40};
  // All pixels are equal, so any difference between indices comes from position alone.
  const Picture24 picture({{p, p, p}, {p, p, p}});
  const Reduced out = RunInPlace(picture, RunChannelCycle);
  // Each channel has 64 codes, a quarter of its value plus an offset: here 50, 89 and 138. The
  // table multiplies back by 4, exact for these values, but the top code gives 252, not 255.
  const int red = 200 / 4, green = 100 / 4 + 64, blue = 40 / 4 + 128;
  EXPECT_EQ(out.Index(0, 0), red);
  EXPECT_EQ(out.Index(0, 1), green);
  EXPECT_EQ(out.Index(0, 2), blue);
  EXPECT_EQ(out.Index(1, 0), green);
  EXPECT_EQ(out.Index(1, 1), blue);
  EXPECT_EQ(out.Index(1, 2), red);
  EXPECT_EQ(ColorOf(out.table[red]), (Rgb{200, 0, 0}));
  EXPECT_EQ(ColorOf(out.table[green]), (Rgb{0, 100, 0}));
  EXPECT_EQ(ColorOf(out.table[blue]), (Rgb{0, 0, 40}));
  EXPECT_EQ(out.table[63], (TRGBQuad{0, 0, 252, 0}));
  EXPECT_EQ(out.table[127], (TRGBQuad{0, 252, 0, 0}));
  EXPECT_EQ(out.table[191], (TRGBQuad{252, 0, 0, 0}));
  for (int i = 192; i < 256; ++i) EXPECT_EQ(out.table[i], TRGBQuad{}) << i;
}

TEST(GreyTest, LuminanceWeights) {
  // The pure colours give 76 + 149 + 28 = 253 while white gives 255, so the weighted channels must
  // be added before the fraction is dropped.
  ExpectIndices(RunGrey, {
                             {{255, 255, 255}, 255},
                             {{255, 0, 0}, 76},
                             {{0, 255, 0}, 149},
                             {{0, 0, 255}, 28},
                             {{0, 0, 0}, 0},
                             {{100, 100, 100}, 100},
                         });
  const Reduced out = RunInPlace(Picture24::Row({{0, 0, 0}}), RunGrey);
  // Entry i is grey i, so an index is itself the brightness.
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(out.table[i], (TRGBQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0})) << i;
  }
}

}  // namespace
}  // namespace fw::test
