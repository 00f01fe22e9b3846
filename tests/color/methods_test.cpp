// What every reduction method shares: the result over the source buffer
// equals the result into a separate one, and buffers that cannot hold the
// rows the header describes are refused before anything is touched.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "color/methods.h"
#include "picture24.h"
#include "platform/errors.h"

namespace fw::test {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

struct NamedMethod {
  const char* name;
  MethodFn run;
};

const NamedMethod kMethods[] = {
    {"Histogram", RunHistogram},     {"MedianCut", RunMedianCut},
    {"Fixed784", RunFixed784},       {"Fixed666", RunFixed666},
    {"ChannelCycle", RunChannelCycle}, {"Grey", RunGrey},
};

class MethodTest : public ::testing::TestWithParam<NamedMethod> {};

Picture24 RandomPicture(uint32_t width, uint32_t height, uint32_t seed, int colours) {
  std::mt19937 random(seed);
  Picture24 picture(width, height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t v = random() % uint32_t(colours);
      picture.Set(y, x, {uint8_t(v * 37), uint8_t(v * 11 + (v >> 8)), uint8_t(v * 101 + (v >> 6))});
    }
  }
  // Bytes in the row filler are not pixels: give them values that would show.
  for (uint32_t y = 0; y < height; ++y) {
    for (size_t i = size_t(width) * 3; i < picture.Stride24(); ++i) {
      picture.Bytes()[y * picture.Stride24() + i] = uint8_t(0xA5 + i);
    }
  }
  return picture;
}

// Widths 1 to 5 cover every row padding, including width 1 where the 8-bit
// and 24-bit rows have the same 4-byte stride.
TEST_P(MethodTest, InPlaceEqualsSeparateDestination) {
  for (uint32_t width = 1; width <= 5; ++width) {
    for (uint32_t height = 1; height <= 3; ++height) {
      const Picture24 picture = RandomPicture(width, height, width * 10 + height, 7);
      const Reduced apart = RunApart(picture, GetParam().run);
      const Reduced in_place = RunInPlace(picture, GetParam().run);
      EXPECT_EQ(apart.table, in_place.table) << width << "x" << height;
      EXPECT_EQ(apart.produced, in_place.produced);
      for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
          EXPECT_EQ(apart.Index(y, x), in_place.Index(y, x)) << width << "x" << height;
    }
  }
  // A larger picture with many colours (several histogram fills).
  const Picture24 picture = RandomPicture(97, 61, 5, 6000);
  const Reduced apart = RunApart(picture, GetParam().run);
  const Reduced in_place = RunInPlace(picture, GetParam().run);
  EXPECT_EQ(apart.table, in_place.table);
  for (uint32_t y = 0; y < picture.Height(); ++y)
    for (uint32_t x = 0; x < picture.Width(); ++x)
      ASSERT_EQ(apart.Index(y, x), in_place.Index(y, x)) << y << "," << x;
}

TEST_P(MethodTest, BuffersTooSmallForTheHeaderAreRefused) {
  const Picture24 picture(5, 3);  // 24-bit rows of 16 bytes, 8-bit rows of 8
  std::vector<uint8_t> src(picture.Source().begin(), picture.Source().end());
  std::vector<uint8_t> dst(8 * 3, 0x77);
  std::array<TRGBQuad, 256> table{};
  const auto run = [&](const BitmapInfoHeader& info, size_t src_size, size_t dst_size) {
    GetParam().run(info, std::span<const uint8_t>(src.data(), src_size),
                   std::span<uint8_t>(dst.data(), dst_size), table);
  };
  const auto refused = ThrowsMessage<EInvalidGraphic>(StrEq("Bitmap image is not valid"));
  EXPECT_THAT([&] { run(picture.Info(), src.size() - 1, dst.size()); }, refused);
  EXPECT_THAT([&] { run(picture.Info(), src.size(), dst.size() - 1); }, refused);
  BitmapInfoHeader eight_bits = picture.Info();
  eight_bits.biBitCount = 8;
  EXPECT_THAT([&] { run(eight_bits, src.size(), dst.size()); }, refused);
  BitmapInfoHeader top_down = picture.Info();
  top_down.biHeight = -3;
  EXPECT_THAT([&] { run(top_down, src.size(), dst.size()); }, refused);
  BitmapInfoHeader huge = picture.Info();
  huge.biWidth = 0x7FFFFFFF;
  huge.biHeight = 0x7FFFFFFF;
  EXPECT_THAT([&] { run(huge, src.size(), dst.size()); }, refused);
  EXPECT_EQ(dst, std::vector<uint8_t>(8 * 3, 0x77));  // nothing written

  // Exactly large enough is fine.
  EXPECT_NO_THROW(run(picture.Info(), src.size(), dst.size()));
}

INSTANTIATE_TEST_SUITE_P(All, MethodTest, ::testing::ValuesIn(kMethods),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fw::test
