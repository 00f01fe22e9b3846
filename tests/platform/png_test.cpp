// PNG pictures: every colour type, depth and interlace decoded to the same
// pixels, broken files refused without touching the result, a size beyond
// the limit refused before allocating, and bitmaps encoded and read back.
#include "platform/png.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/errors.h"
#include "support/png_builder.h"

namespace fw {
namespace {

using test::BuildPng;
using test::PngDesc;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// 16-bit samples used by the fixtures: each scales to 8 bits without a tie.
// 0x10FF is nearer 17 x 257 than 16 x 257: dropping the low byte would give 16.
constexpr uint16_t kWideSamples[] = {0x0000, 0x10FF, 0xFFFF, 0x4040, 0x9999, 0x7F7F};

uint8_t Scale(uint32_t v, int depth) {
  if (depth == 16) return uint8_t((v * 255 + 32767) / 65535);
  return uint8_t(v * 255 / ((1u << depth) - 1));
}

// Samples for every pixel, different from pixel to pixel and channel to channel.
std::vector<uint16_t> Samples(const PngDesc& d, uint32_t limit) {
  const int channels = test::ChannelsOf(d.color_type);
  std::vector<uint16_t> out;
  for (uint32_t y = 0; y < d.height; ++y) {
    for (uint32_t x = 0; x < d.width; ++x) {
      for (int c = 0; c < channels; ++c) {
        const uint32_t n = x * 7 + y * 3 + uint32_t(c) * 5;
        out.push_back(d.bit_depth == 16 ? kWideSamples[n % std::size(kWideSamples)] : uint16_t(n % limit));
      }
    }
  }
  return out;
}

// What the file's pixels are, as blue, green, red, alpha bytes.
std::vector<uint8_t> Expected(const PngDesc& d) {
  const int channels = test::ChannelsOf(d.color_type);
  std::vector<uint8_t> out;
  for (size_t i = 0; i < d.samples.size(); i += size_t(channels)) {
    const uint16_t* s = d.samples.data() + i;
    uint8_t r, g, b, a = 255;
    switch (d.color_type) {
      case PNG_COLOR_TYPE_PALETTE: {
        const auto& e = d.palette.at(s[0]);
        r = e[0], g = e[1], b = e[2];
        if (s[0] < d.palette_alpha.size()) a = d.palette_alpha[s[0]];
        break;
      }
      case PNG_COLOR_TYPE_GRAY:
      case PNG_COLOR_TYPE_GRAY_ALPHA:
        r = g = b = Scale(s[0], d.bit_depth);
        if (channels == 2) a = Scale(s[1], d.bit_depth);
        if (d.transparent_value && s[0] == (*d.transparent_value)[0]) a = 0;
        break;
      default:
        r = Scale(s[0], d.bit_depth), g = Scale(s[1], d.bit_depth), b = Scale(s[2], d.bit_depth);
        if (channels == 4) a = Scale(s[3], d.bit_depth);
        if (d.transparent_value && s[0] == (*d.transparent_value)[0] && s[1] == (*d.transparent_value)[1] &&
            s[2] == (*d.transparent_value)[2])
          a = 0;
        break;
    }
    out.insert(out.end(), {b, g, r, a});
  }
  return out;
}

struct KindCase {
  const char* name;
  int color_type;
  int depth;
  bool interlaced;
  uint32_t width, height;
};

PngDesc Fixture(const KindCase& c) {
  PngDesc d;
  d.width = c.width;
  d.height = c.height;
  d.color_type = c.color_type;
  d.bit_depth = c.depth;
  d.interlaced = c.interlaced;
  uint32_t limit = 1u << (c.depth == 16 ? 8 : c.depth);
  if (c.color_type == PNG_COLOR_TYPE_PALETTE) {
    // Fewer entries than the depth allows; tRNS for the first few only.
    const uint32_t entries = c.depth == 8 ? 200 : (1u << c.depth) - (c.depth > 1 ? 1 : 0);
    for (uint32_t i = 0; i < entries; ++i)
      d.palette.push_back({uint8_t(i * 37), uint8_t(255 - i), uint8_t(i * 11 + 3)});
    d.palette_alpha = {0, 127, 128};
    d.palette_alpha.resize(std::min<size_t>(3, entries));
    limit = entries;
  }
  d.samples = Samples(d, limit);
  return d;
}

TEST(PngDecode, EveryColourTypeDepthAndInterlaceGivesTheFilesPixels) {
  const KindCase kCases[] = {
      {"grey 1", PNG_COLOR_TYPE_GRAY, 1, false, 9, 3},
      {"grey 2", PNG_COLOR_TYPE_GRAY, 2, false, 5, 3},
      {"grey 4", PNG_COLOR_TYPE_GRAY, 4, false, 5, 3},
      {"grey 8", PNG_COLOR_TYPE_GRAY, 8, false, 5, 3},
      {"grey 16", PNG_COLOR_TYPE_GRAY, 16, false, 5, 3},
      {"grey+alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, 5, 3},
      {"grey+alpha 16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, 5, 3},
      {"palette 1", PNG_COLOR_TYPE_PALETTE, 1, false, 9, 3},
      {"palette 2", PNG_COLOR_TYPE_PALETTE, 2, false, 5, 3},
      {"palette 4", PNG_COLOR_TYPE_PALETTE, 4, false, 5, 3},
      {"palette 8", PNG_COLOR_TYPE_PALETTE, 8, false, 5, 3},
      {"rgb 8", PNG_COLOR_TYPE_RGB, 8, false, 5, 3},
      {"rgb 16", PNG_COLOR_TYPE_RGB, 16, false, 5, 3},
      {"rgba 8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, 5, 3},
      {"rgba 16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, 5, 3},
      // Adam7 needs at least 8 x 8 for all seven passes to hold pixels; odd
      // sizes leave passes with partial rows.
      {"interlaced rgba 8", PNG_COLOR_TYPE_RGB_ALPHA, 8, true, 11, 10},
      {"interlaced palette 2", PNG_COLOR_TYPE_PALETTE, 2, true, 13, 9},
      {"interlaced grey 16", PNG_COLOR_TYPE_GRAY, 16, true, 9, 11},
      {"interlaced 1 x 1", PNG_COLOR_TYPE_RGB, 8, true, 1, 1},
  };
  for (const KindCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const PngDesc d = Fixture(c);
    const std::vector<uint8_t> file = BuildPng(d);
    ASSERT_FALSE(file.empty());
    RgbaPicture picture;
    DecodePng(file.data(), file.size(), picture);
    EXPECT_EQ(picture.width, int32_t(c.width));
    EXPECT_EQ(picture.height, int32_t(c.height));
    EXPECT_EQ(picture.bgra, Expected(d));
  }
}

TEST(PngDecode, TransparentSampleValueOfATrnsChunkGivesAlphaZero) {
  struct Case {
    const char* name;
    int color_type;
    int depth;
    std::array<uint16_t, 3> value;
  } const kCases[] = {
      {"grey 8", PNG_COLOR_TYPE_GRAY, 8, {7, 0, 0}},
      {"grey 4", PNG_COLOR_TYPE_GRAY, 4, {7, 0, 0}},
      {"rgb 8", PNG_COLOR_TYPE_RGB, 8, {7, 12, 17}},
      {"rgb 16", PNG_COLOR_TYPE_RGB, 16, {0x10FF, 0x0000, 0x7F7F}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PngDesc d = Fixture({c.name, c.color_type, c.depth, false, 6, 4});
    d.transparent_value = c.value;
    const std::vector<uint8_t> expected = Expected(d);
    // The fixture has the value at pixel (1, 0) and elsewhere opaque pixels.
    ASSERT_EQ(expected[4 + 3], 0);
    ASSERT_EQ(expected[3], 255);
    const std::vector<uint8_t> file = BuildPng(d);
    RgbaPicture picture;
    DecodePng(file.data(), file.size(), picture);
    EXPECT_EQ(picture.bgra, expected);
  }
}

// ---- broken files -------------------------------------------------------------

// A 4 x 3 RGB file: signature, IHDR at 8, IDAT at 33, IEND.
std::vector<uint8_t> SmallRgb() {
  return BuildPng(Fixture({"rgb", PNG_COLOR_TYPE_RGB, 8, false, 4, 3}));
}
constexpr size_t kIhdr = 8;
constexpr size_t kIhdrData = kIhdr + 8;
constexpr size_t kIdat = kIhdr + 8 + 13 + 4;

uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
  return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}
void PutBe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

// A picture that a failed decode must leave as it was.
RgbaPicture Sentinel() {
  RgbaPicture p;
  p.width = 1;
  p.height = 1;
  p.bgra = {1, 2, 3, 4};
  return p;
}

void ExpectRefused(const std::vector<uint8_t>& file, const std::string& message) {
  RgbaPicture picture = Sentinel();
  EXPECT_THAT([&] { DecodePng(file.data(), file.size(), picture); },
              ThrowsMessage<EInvalidGraphic>(StrEq(message)));
  EXPECT_EQ(picture.width, 1);
  EXPECT_EQ(picture.bgra, Sentinel().bgra);
}

TEST(PngDecode, BrokenFilesAreRefusedAndLeaveThePictureAsItWas) {
  const std::vector<uint8_t> good = SmallRgb();
  ASSERT_EQ(std::memcmp(good.data() + kIdat + 4, "IDAT", 4), 0);
  struct Case {
    const char* name;
    void (*damage)(std::vector<uint8_t>&);
  } const kCases[] = {
      {"no data", [](std::vector<uint8_t>& b) { b.clear(); }},
      {"signature", [](std::vector<uint8_t>& b) { b[1] = 'Q'; }},
      {"IHDR CRC", [](std::vector<uint8_t>& b) { b[kIhdrData + 12] ^= 1; }},
      {"width 0", [](std::vector<uint8_t>& b) { PutBe32(b, kIhdrData, 0); test::FixChunkCrc(b, kIhdr); }},
      {"colour type 5", [](std::vector<uint8_t>& b) { b[kIhdrData + 9] = 5; test::FixChunkCrc(b, kIhdr); }},
      {"depth 3", [](std::vector<uint8_t>& b) { b[kIhdrData + 8] = 3; test::FixChunkCrc(b, kIhdr); }},
      {"IDAT CRC", [](std::vector<uint8_t>& b) { b[kIdat + 8 + Be32(b, kIdat)] ^= 0x80; }},
      {"compressed data", [](std::vector<uint8_t>& b) {
         b[kIdat + 8] = 0x12;  // not a zlib header
         test::FixChunkCrc(b, kIdat);
       }},
      {"IDAT shorter than the rows", [](std::vector<uint8_t>& b) {
         // A complete zlib stream of too few bytes: an empty stored block.
         const std::vector<uint8_t> tiny = {0x78, 0x01, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x01};
         const size_t old_length = Be32(b, kIdat);
         b.erase(b.begin() + long(kIdat + 8), b.begin() + long(kIdat + 8 + old_length));
         b.insert(b.begin() + long(kIdat + 8), tiny.begin(), tiny.end());
         PutBe32(b, kIdat, uint32_t(tiny.size()));
         test::FixChunkCrc(b, kIdat);
       }},
      {"IHDR missing", [](std::vector<uint8_t>& b) { b.erase(b.begin() + kIhdr, b.begin() + kIdat); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> file = good;
    c.damage(file);
    ExpectRefused(file, kPngInvalid);
  }
}

TEST(PngDecode, AFileCutAnywhereBeforeTheEndOfItsImageDataIsRefused) {
  const std::vector<uint8_t> good = SmallRgb();
  const size_t idat_end = kIdat + 12 + Be32(good, kIdat);
  for (size_t cut = 0; cut < idat_end; ++cut) {
    SCOPED_TRACE(cut);
    ExpectRefused(std::vector<uint8_t>(good.begin(), good.begin() + long(cut)), kPngInvalid);
  }
  // Without its IEND chunk the image is still complete.
  RgbaPicture picture;
  const std::vector<uint8_t> no_end(good.begin(), good.begin() + long(idat_end));
  DecodePng(no_end.data(), no_end.size(), picture);
  EXPECT_EQ(picture.bgra, Expected(Fixture({"rgb", PNG_COLOR_TYPE_RGB, 8, false, 4, 3})));
}

TEST(PngDecode, DeclaredSizeBeyondTheLimitIsRefusedBeforeAllocating) {
  struct Case {
    uint32_t width, height;
    const char* message;
  } const kCases[] = {
      // 2^32 pixels: 16 GiB of BGRA if it were taken.
      {65536, 65536, "PNG image is too large (65536 x 65536)"},
      // 16384 x 16384 is past the 178,956,970 pixels any picture may have;
      // so is the smallest square past it.
      {16384, 16384, "PNG image is too large (16384 x 16384)"},
      {13378, 13378, "PNG image is too large (13378 x 13378)"},
      // A side beyond libpng's own limit is named as too large too, not as
      // a picture that is not valid.
      {kPngMaxSide + 1, 1, "PNG image is too large (1000001 x 1)"},
      // Within the limit, but the data holds 3 of its rows: not valid, and
      // the rows it does not hold are never taken (each row is allocated as
      // it is decoded; a cleared buffer would touch 683 MiB first).
      {13377, 13377, kPngInvalid},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    std::vector<uint8_t> file = SmallRgb();
    PutBe32(file, kIhdrData, c.width);
    PutBe32(file, kIhdrData + 4, c.height);
    test::FixChunkCrc(file, kIhdr);
    ExpectRefused(file, c.message);
  }
}

TEST(PngDecode, APictureBeyondWhatTheBudgetHasLeftIsRefusedByName) {
  std::vector<uint8_t> file = SmallRgb();
  PutBe32(file, kIhdrData, 1000);
  PutBe32(file, kIhdrData + 4, 1000);
  test::FixChunkCrc(file, kIhdr);
  PictureBudget budget(1 << 20);  // 1 MiB left; the picture takes 4 MB
  ExpectRefused(file, "Picture too large: 1000 x 1000 pixels would take the document's pictures past 1 GiB");
}

// ---- encoding -----------------------------------------------------------------

RgbaPicture Reread(TBitmap& bitmap) {
  const std::vector<uint8_t> file = EncodePng(bitmap);
  RgbaPicture picture;
  DecodePng(file.data(), file.size(), picture);
  return picture;
}

TEST(PngEncode, BitmapsOfEveryDepthReadBackWithTheirColours) {
  struct Case {
    const char* name;
    TPixelFormat format;
  } const kCases[] = {
      {"1 bit", TPixelFormat::pf1bit}, {"4 bits", TPixelFormat::pf4bit}, {"8 bits", TPixelFormat::pf8bit},
      {"24 bits", TPixelFormat::pf24bit}, {"32 bits", TPixelFormat::pf32bit},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetSize(7, 5);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) bitmap.Canvas().SetPixel(x, y, RGB(uint8_t(x * 40), uint8_t(y * 60), 200));
    bitmap.SetPixelFormat(c.format);
    const std::vector<uint8_t> file = EncodePng(bitmap);
    EXPECT_EQ(file[kIhdrData + 8], 8);                    // bit depth
    EXPECT_EQ(file[kIhdrData + 9], PNG_COLOR_TYPE_RGB);  // no alpha for an unmarked bitmap
    const RgbaPicture picture = Reread(bitmap);
    ASSERT_EQ(picture.width, 7);
    ASSERT_EQ(picture.height, 5);
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 7; ++x) {
        const uint8_t* p = picture.Pixel(x, y);
        EXPECT_EQ(RGB(p[2], p[1], p[0]), bitmap.PixelColor(x, y)) << x << "," << y;
        EXPECT_EQ(p[3], 255);
      }
    }
  }
}

TEST(PngEncode, AMarkedTransparentColourBecomesClearPixels) {
  TBitmap bitmap;
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  bitmap.SetSize(4, 2);
  const TColor rows[2][4] = {{clFuchsia, clRed, clFuchsia, clBlue}, {clLime, clFuchsia, clWhite, clBlack}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) bitmap.Canvas().SetPixel(x, y, rows[y][x]);
  bitmap.SetTransparentColor(clFuchsia);
  bitmap.SetTransparent(true);
  const std::vector<uint8_t> file = EncodePng(bitmap);
  EXPECT_EQ(file[kIhdrData + 9], PNG_COLOR_TYPE_RGB_ALPHA);
  const RgbaPicture picture = Reread(bitmap);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) {
      const uint8_t* p = picture.Pixel(x, y);
      EXPECT_EQ(RGB(p[2], p[1], p[0]), rows[y][x]);
      EXPECT_EQ(p[3], rows[y][x] == clFuchsia ? 0 : 255) << x << "," << y;
    }
  }
}

TEST(PngEncode, AnEmptyBitmapHasNoPng) {
  TBitmap empty;
  EXPECT_THAT([&] { EncodePng(empty); }, ThrowsMessage<EInvalidGraphic>(StrEq(kPngInvalid)));
}

}  // namespace
}  // namespace fw
