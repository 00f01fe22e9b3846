// Reading and writing BMP file images with TBitmap.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/bmp_file.h"
#include "platform/dib.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/stream.h"
#include "platform_test_util.h"

namespace fw {
namespace {

using ::testing::ElementsAre;
using ::testing::StrEq;
using ::testing::ThrowsMessage;
using test::BmpDesc;
using test::BuildBmp;
using test::Quad;

// Returns exactly what SaveToStream put into a fresh memory stream, so an empty vector means that
// nothing was written.
std::vector<uint8_t> Save(TBitmap& b) {
  TMemoryStream s;
  b.SaveToStream(s);
  return s.Bytes();
}

// Reads from position 0 of a stream over the bytes. Exceptions pass through to the caller, which
// the rejection tests rely on. The stream is gone afterwards, so a test that checks the stream
// position has to build its own.
void Load(TBitmap& b, const std::vector<uint8_t>& bytes) {
  TMemoryStream s(bytes);
  b.LoadFromStream(s);
}

// Goes through the canvas, top row first and left to right, so bitmaps of different depths or row
// orders compare equal when they look the same. The width and height are not part of the result.
std::vector<TColor> Colors(TBitmap& b) {
  std::vector<TColor> out;
  for (int32_t y = 0; y < b.Height(); ++y)
    for (int32_t x = 0; x < b.Width(); ++x) out.push_back(b.Canvas().Pixel(x, y));
  return out;
}

// A bitmap of the given format whose pixels run through the palette (or
// through a colour ramp at 24 and 32 bits); 7 x 3 so that rows need padding.
void MakeSample(TBitmap& b, TPixelFormat pf, size_t palette_size) {
  // Allocation comes first because the depth is then asked of the bitmap, not derived from pf:
  // pfDevice has no bit count in its name and turns out as 24 here.
  b.Allocate(7, 3, pf);
  if (b.BitsPerPixel() <= 8) {
    TPalette pal;
    // Green is 255 - i, so no two entries share a colour and each pixel set below has one exact
    // match. The reserved byte is i, not 0, so that a save that drops it shows up. Entry 2 is (14,
    // 253, 6) with reserved byte 2.
    for (size_t i = 0; i < palette_size; ++i) pal.push_back(Quad(uint8_t(i * 7), uint8_t(255 - i), uint8_t(i * 3), uint8_t(i)));
    b.SetPalette(pal);
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 7; ++x) {
        // The 21 pixels count 0 to 20 and wrap at the palette's end: with 5 entries pixel (6, 2)
        // takes entry 20 % 5 = 0. With 256 entries just the first 21 are used.
        const TRGBQuad& q = pal[size_t(x + 7 * y) % pal.size()];
        b.Canvas().SetPixel(x, y, RGB(q.red, q.green, q.blue));
      }
  } else {
    // Red follows x and green follows y, so swapped axes or channels change the picture; pixel (6,
    // 2) becomes RGB(180, 160, 12).
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 7; ++x) b.Canvas().SetPixel(x, y, RGB(uint8_t(x * 30), uint8_t(y * 80), uint8_t(x * y)));
  }
}

// bits is the depth the tests expect, not an input to MakeSample. palette_size is the number of
// entries set, 0 where the depth has no palette.
struct FormatCase {
  TPixelFormat pf;
  int bits;
  size_t palette_size;
};

// The sizes 5 and 20 are shorter than their depth allows, so saving has to fill up the table.
// pfDevice stands last with the depth of pf24bit.
const FormatCase kFormats[] = {
    {TPixelFormat::pf1bit, 1, 2},    {TPixelFormat::pf4bit, 4, 16},  {TPixelFormat::pf4bit, 4, 5},
    {TPixelFormat::pf8bit, 8, 256},  {TPixelFormat::pf8bit, 8, 20},  {TPixelFormat::pf24bit, 24, 0},
    {TPixelFormat::pf32bit, 32, 0},  {TPixelFormat::pfDevice, 24, 0},
};

TEST(BmpSave, LayoutIsFileHeaderInfoHeaderFullTableRows) {
  for (const auto& c : kFormats) {
    SCOPED_TRACE("bits " + std::to_string(c.bits) + ", palette " + std::to_string(c.palette_size));
    TBitmap b;
    MakeSample(b, c.pf, c.palette_size);
    const std::vector<uint8_t> bytes = Save(b);
    // The table's length follows from the depth alone: 2, 16 or 256 entries, even for a palette of
    // 5 or 20.
    const uint32_t entries = c.bits <= 8 ? (1u << c.bits) : 0;
    // Rows are padded to a multiple of four bytes. Seven pixels take 21 bytes at 24 bits and so a
    // stride of 24; at 4 bits they take 3.5 bytes and a stride of 4.
    const uint32_t stride = uint32_t(DibStride(7, c.bits));
    // 54 is the 14-byte file header plus the 40-byte info header. At 4 bits the sum is 54 + 64 +
    // 12 = 130. It is an ASSERT because the lines below index into the bytes by these sizes.
    ASSERT_EQ(bytes.size(), 54 + 4 * entries + stride * 3);
    const BitmapFileHeader fh = DecodeFileHeader(bytes.data());
    const BitmapInfoHeader ih = DecodeInfoHeader(bytes.data() + 14);
    // The letters "BM" read as a little-endian 16-bit number.
    EXPECT_EQ(fh.bfType, 0x4D42);
    EXPECT_EQ(fh.bfSize, bytes.size());
    EXPECT_EQ(fh.bfOffBits, 54 + 4 * entries);
    EXPECT_EQ(ih.biSize, 40u);
    EXPECT_EQ(ih.biWidth, 7);
    EXPECT_EQ(ih.biHeight, 3) << "positive: rows bottom-up";
    EXPECT_EQ(ih.biPlanes, 1);
    EXPECT_EQ(ih.biBitCount, c.bits);
    EXPECT_EQ(ih.biCompression, 0u);
    EXPECT_EQ(ih.biSizeImage, stride * 3);
    // 0 stands for the full table of the depth, which is why a short palette must be filled up and
    // cannot simply be written as it is.
    EXPECT_EQ(ih.biClrUsed, 0u);
    const TPalette pal = b.GetPalette();
    for (uint32_t i = 0; i < entries; ++i) {
      const uint8_t* e = bytes.data() + 54 + 4 * i;
      // Entries past the bitmap's own palette are expected as four zero bytes. The file's byte
      // order is that of TRGBQuad's fields, so the bytes can be taken over one by one.
      const TRGBQuad want = i < pal.size() ? pal[i] : TRGBQuad{};
      EXPECT_EQ((TRGBQuad{e[0], e[1], e[2], e[3]}), want) << "entry " << i;
    }
    // The file's rows are the bitmap's memory unchanged, padding included: both run bottom-up with
    // the same stride.
    EXPECT_TRUE(std::equal(b.Bits(), b.Bits() + stride * 3, bytes.begin() + fh.bfOffBits));
  }
}

TEST(BmpSave, RoundTripKeepsFormatPaletteAndPixels) {
  for (const auto& c : kFormats) {
    SCOPED_TRACE("bits " + std::to_string(c.bits) + ", palette " + std::to_string(c.palette_size));
    TBitmap b;
    MakeSample(b, c.pf, c.palette_size);
    TBitmap back;
    Load(back, Save(b));
    EXPECT_EQ(back.BitsPerPixel(), c.bits);
    // A file holds a bit count but no mark for pfDevice, so such a bitmap comes back as pf24bit.
    EXPECT_EQ(back.PixelFormat(), c.pf == TPixelFormat::pfDevice ? TPixelFormat::pf24bit : c.pf);
    EXPECT_EQ(back.HandleType(), TBitmapHandleType::bmDIB);
    EXPECT_EQ(Colors(back), Colors(b));
    if (c.bits <= 8) {
      TPalette want = b.GetPalette();
      want.resize(size_t(1) << c.bits);  // the saved table is full, zeros beyond
      EXPECT_EQ(back.GetPalette(), want);
    }
    // Saving again gives the same bytes even where the palette grew on loading, because the added
    // zero entries are those the first save had written.
    EXPECT_EQ(Save(back), Save(b));
  }
}

TEST(BmpSave, AFileWrittenFromTheRowsIsTheStreamsImage) {
  // WriteBmpFile writes the header and the rows as pieces, without a file
  // image in memory: the same bytes as the stream gets, at every depth.
  test::TempDir dir;
  for (const auto& c : kFormats) {
    SCOPED_TRACE("bits " + std::to_string(c.bits) + ", palette " + std::to_string(c.palette_size));
    TBitmap b;
    MakeSample(b, c.pf, c.palette_size);
    const TPalette palette = b.GetPalette();
    // One path serves all the cases, so each write has to replace the file completely. The 8-bit
    // file has 1102 bytes and the 24-bit one after it 126; left-over bytes would fail the
    // comparison.
    const std::string path = dir.Path("out.bmp");
    WriteBmpFile(path, BmpRows{b.Width(), b.Height(), b.BitsPerPixel(), b.Stride(), b.Bits(), palette, 0});
    EXPECT_EQ(ReadWholeFile(path), Save(b));
  }
}

TEST(BmpSave, EmptyBitmapWritesNothing) {
  TBitmap b;
  EXPECT_TRUE(Save(b).empty());
  // A width alone does not make a picture: with no rows, not even the headers are written.
  b.SetSize(4, 0);
  EXPECT_TRUE(Save(b).empty());
}

TEST(BmpSave, WritesAtTheStreamPosition) {
  TBitmap b;
  MakeSample(b, TPixelFormat::pf8bit, 3);
  // Three foreign bytes stand before the image, so writer and reader must agree on the pixel
  // offset when the image does not begin at byte 0 of the stream.
  TMemoryStream s(std::vector<uint8_t>{9, 9, 9});
  s.SetPosition(3);
  b.SaveToStream(s);
  EXPECT_EQ(s.Position(), s.Size());
  s.SetPosition(3);
  TBitmap back;
  back.LoadFromStream(s);
  EXPECT_EQ(s.Position(), s.Size()) << "the reader stops after the image";
  EXPECT_EQ(Colors(back), Colors(b));
}

// The image the GIF decoder produces: 2^depth entries, unused ones gray 128
// with the reserved byte 128; the loaded bitmap keeps all of them.
TEST(BmpLoad, KeepsTheWholeColourTableOfTheDecoderImage) {
  BmpDesc s;
  s.width = 3;
  s.height = 2;
  s.bits = 4;
  s.palette = {Quad(255, 0, 0), Quad(0, 255, 0), Quad(0, 0, 255), Quad(1, 2, 3)};
  while (s.palette.size() < 16) s.palette.push_back(Quad(128, 128, 128, 128));
  s.pixels = {0x01, 0x20, 0, 0, 0x33, 0x30, 0, 0};  // bottom row 0,1,2; top row 3,3,3
  s.size_image = 8;
  TBitmap b;
  Load(b, BuildBmp(s));
  EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf4bit);
  EXPECT_EQ(b.GetPalette(), s.palette);
  // y counts from the top, so y = 1 is the bottom row, the first one in the file.
  EXPECT_EQ(b.PixelIndex(2, 1), 2);
  EXPECT_EQ(b.Canvas().Pixel(0, 1), clRed);
  EXPECT_EQ(b.Canvas().Pixel(1, 0), RGB(1, 2, 3));
  EXPECT_FALSE(b.Monochrome());

  BmpDesc m;
  m.width = 9;
  m.bits = 1;
  m.palette = {Quad(0, 0, 0), Quad(255, 255, 255)};
  // The highest bit is the leftmost pixel. The nine pixels are 1 0 0 0 0 0 0 0 from the first byte
  // and 1 from the top of the second, which the checks at x = 7 and 8 tell apart.
  m.pixels = {0x80, 0x80, 0, 0};
  TBitmap mono;
  Load(mono, BuildBmp(m));
  EXPECT_TRUE(mono.Monochrome());
  EXPECT_EQ(mono.Canvas().Pixel(0, 0), clWhite);
  EXPECT_EQ(mono.Canvas().Pixel(7, 0), clBlack);
  EXPECT_EQ(mono.Canvas().Pixel(8, 0), clWhite);
}

TEST(BmpLoad, ColoursUsedGivesTheTableLength) {
  BmpDesc s;
  s.width = 2;
  s.bits = 8;
  // Two entries instead of 256 make the table 8 bytes long, so the pixels start at 54 + 8 = 62 and
  // the loaded palette keeps the short length.
  s.clr_used = 2;
  s.palette = {Quad(10, 20, 30), Quad(40, 50, 60)};
  s.pixels = {1, 0, 0, 0};
  TBitmap b;
  Load(b, BuildBmp(s));
  EXPECT_EQ(b.GetPalette().size(), 2u);
  EXPECT_EQ(Colors(b), (std::vector<TColor>{RGB(40, 50, 60), RGB(10, 20, 30)}));
}

TEST(BmpLoad, TopDownRows) {
  BmpDesc s;
  s.width = 1;
  s.height = -2;
  s.pixels = {0, 0, 255, 0, 255, 0, 0, 0};  // first row red (top), then blue
  TBitmap b;
  Load(b, BuildBmp(s));
  EXPECT_EQ(b.Height(), 2);
  EXPECT_EQ(Colors(b), (std::vector<TColor>{clRed, clBlue}));
  // Stored bottom-up like any other bitmap.
  EXPECT_EQ(b.Bits()[0], 255);
}

TEST(BmpLoad, SixteenBitsDefaultAndBitFields) {
  // Pixels: white, pure red, pure green, pure blue, mid values.
  BmpDesc d;  // no compression: 5-5-5
  d.width = 5;
  d.bits = 16;
  // Writes each value low byte first and pads the total to a multiple of four: five pixels give 10
  // bytes, then two zeros. Padding just once at the end is right for a single row, the one shape
  // it is used for.
  auto px16 = [](std::vector<uint16_t> v) {
    std::vector<uint8_t> out;
    for (uint16_t p : v) {
      out.push_back(uint8_t(p));
      out.push_back(uint8_t(p >> 8));
    }
    while (out.size() % 4) out.push_back(0);
    return out;
  };
  // 0x4210 holds 16 in each 5-bit channel. Widened to 8 bits that is 16 * 255 / 31, rounded to
  // 132.
  d.pixels = px16({0x7FFF, 0x7C00, 0x03E0, 0x001F, 0x4210});
  TBitmap b;
  Load(b, BuildBmp(d));
  EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ(Colors(b), (std::vector<TColor>{clWhite, clRed, clLime, clBlue, RGB(132, 132, 132)}));

  BmpDesc f = d;  // 5-6-5 masks after a 40-byte header
  f.compression = 3;
  f.masks = {0xF800, 0x07E0, 0x001F};
  // 0x0400 is 32 in the 6-bit green channel, and 32 * 255 / 63 rounds to 130. Under the 5-5-5
  // layout the same bit would belong to red, so this pixel shows that the masks are used.
  f.pixels = px16({0xFFFF, 0xF800, 0x07E0, 0x001F, 0x0400});
  Load(b, BuildBmp(f));
  EXPECT_EQ(Colors(b), (std::vector<TColor>{clWhite, clRed, clLime, clBlue, RGB(0, 130, 0)}));

  BmpDesc v4 = f;  // the same masks inside a V4 header
  v4.header_size = 108;
  TBitmap c;
  Load(c, BuildBmp(v4));
  EXPECT_EQ(Colors(c), Colors(b));

  BmpDesc v5 = f;
  v5.header_size = 124;
  Load(c, BuildBmp(v5));
  EXPECT_EQ(Colors(c), Colors(b));
}

TEST(BmpLoad, ThirtyTwoBitsPlainAndBitFields) {
  BmpDesc p;
  p.width = 2;
  p.bits = 32;
  // The bytes stand for blue, green, red and a fourth one that the canvas does not show. The
  // bitmap still has to keep the 4 and the 8, as the check of the raw bytes demands.
  p.pixels = {1, 2, 3, 4, 5, 6, 7, 8};
  TBitmap b;
  Load(b, BuildBmp(p));
  EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf32bit);
  EXPECT_EQ(Colors(b), (std::vector<TColor>{RGB(3, 2, 1), RGB(7, 6, 5)}));
  EXPECT_THAT(std::vector<uint8_t>(b.Bits(), b.Bits() + 8), ElementsAre(1, 2, 3, 4, 5, 6, 7, 8));

  BmpDesc f = p;  // red in the low byte, blue in the third, alpha on top
  f.compression = 3;
  f.header_size = 56;
  // The file's red byte comes first, while the bitmap's own order has blue first, so the channels
  // are rearranged on loading: 10, 20, 30 must read as RGB(10, 20, 30).
  f.masks = {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000};
  f.pixels = {10, 20, 30, 40, 50, 60, 70, 80};
  Load(b, BuildBmp(f));
  EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf32bit);
  EXPECT_EQ(Colors(b), (std::vector<TColor>{RGB(10, 20, 30), RGB(50, 60, 70)}));
  EXPECT_EQ(b.Bits()[3], 40) << "alpha kept in the fourth byte";

  BmpDesc g = p;  // 10-bit channels
  g.compression = 3;
  // A full channel is 1023 and has to be scaled down to 255, not cut to its low byte. The first
  // pixel is 0x3FF003FF in little-endian order.
  g.masks = {0x3FF00000, 0x000FFC00, 0x000003FF};
  g.pixels = {0xFF, 0x03, 0xF0, 0x3F, 0, 0, 0, 0};  // red full, blue full; then black
  Load(b, BuildBmp(g));
  EXPECT_EQ(Colors(b), (std::vector<TColor>{RGB(255, 0, 255), clBlack}));
}

TEST(BmpLoad, Os2CoreHeader) {
  BmpDesc s;
  // The 12-byte header has no fields for compression or colours used, and its table has three
  // bytes per entry, so an 8-bit image carries all 256 entries.
  s.header_size = 12;
  s.width = 3;
  s.height = 1;
  s.bits = 8;
  for (int i = 0; i < 256; ++i) s.palette.push_back(Quad(uint8_t(i), 0, uint8_t(255 - i)));
  s.pixels = {0, 128, 255, 0};
  TBitmap b;
  Load(b, BuildBmp(s));
  EXPECT_EQ(b.GetPalette().size(), 256u);
  EXPECT_EQ(Colors(b), (std::vector<TColor>{RGB(0, 0, 255), RGB(128, 0, 127), RGB(255, 0, 0)}));

  BmpDesc t;
  t.header_size = 12;
  t.width = 1;
  t.height = 2;
  t.bits = 24;
  t.pixels = {255, 0, 0, 0, 0, 0, 255, 0};  // bottom blue, top red
  Load(b, BuildBmp(t));
  EXPECT_EQ(Colors(b), (std::vector<TColor>{clRed, clBlue}));
}

TEST(BmpLoad, RunLengthEightBits) {
  BmpDesc s;
  s.width = 6;
  s.height = 3;
  s.bits = 8;
  s.compression = 1;
  s.clr_used = 8;
  for (int i = 0; i < 8; ++i) s.palette.push_back(Quad(uint8_t(i * 30), 0, 0));
  // Data runs from the bottom row up. After the end of line the position is x 0 in the second row,
  // and the delta counts from there to x 2 in the top row. The run of nine starts at x 4 and has
  // room for two pixels. Pixels that are jumped over keep index 0.
  s.pixels = {
      3, 1,           // bottom row: 1 1 1
      0, 3, 2, 3, 4, 0,  // absolute: 2 3 4 (padded to an even length)
      0, 0,           // end of line
      0, 2, 2, 1,     // delta: two right, one up -> row 2 from the bottom, x 2
      2, 5,           // 5 5 at x 2, 3
      9, 6,           // a run past the row end is clipped
      0, 1,           // end of bitmap
  };
  s.size_image = uint32_t(s.pixels.size());
  TBitmap b;
  Load(b, BuildBmp(s));
  EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf8bit);
  std::vector<int> idx;
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 6; ++x) idx.push_back(b.PixelIndex(x, y));
  EXPECT_EQ(idx, (std::vector<int>{0, 0, 5, 5, 6, 6,     // top row
                                   0, 0, 0, 0, 0, 0,     // never reached
                                   1, 1, 1, 2, 3, 4}));  // bottom row
}

TEST(BmpLoad, RunLengthFourBits) {
  BmpDesc s;
  s.width = 5;
  s.height = 2;
  s.bits = 4;
  s.compression = 2;
  for (int i = 0; i < 16; ++i) s.palette.push_back(Quad(0, uint8_t(i * 16), 0));
  // An encoded run alternates the two halves of its byte, high half first. The absolute count is
  // in pixels, not bytes, so 3 pixels take two bytes and the low half of 0xB0 is ignored.
  s.pixels = {
      5, 0x12,              // bottom row: 1 2 1 2 1
      0, 0,                 // end of line
      0, 3, 0x9A, 0xB0,     // absolute: 9 A B (two bytes, already even)
      2, 0xCD,              // C D
      0, 1,
  };
  TBitmap b;
  Load(b, BuildBmp(s));
  EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf4bit);
  std::vector<int> idx;
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 5; ++x) idx.push_back(b.PixelIndex(x, y));
  EXPECT_EQ(idx, (std::vector<int>{9, 10, 11, 12, 13, 1, 2, 1, 2, 1}));
}

TEST(BmpLoad, ZeroOffsetMeansRightAfterTheTable) {
  BmpDesc s;
  s.width = 1;
  s.bits = 8;
  s.clr_used = 1;
  s.palette = {Quad(9, 8, 7)};
  s.pixels = {0, 0, 0, 0};
  // With no offset given, the pixels are taken from 14 + 40 + 4 = 58, behind the headers and the
  // single table entry.
  s.off_bits = 0;
  TBitmap b;
  Load(b, BuildBmp(s));
  EXPECT_EQ(b.Canvas().Pixel(0, 0), RGB(9, 8, 7));
}

// Small valid files of every kind the reader knows.
std::vector<std::vector<uint8_t>> ValidSamples() {
  // A sample has to end with the last byte its image needs, since the truncation test expects
  // every shorter piece to fail. Samples should also stay small: that test loads one once per
  // byte, the flipping test six times per byte.
  std::vector<std::vector<uint8_t>> out;
  for (const auto& c : kFormats) {
    TBitmap b;
    MakeSample(b, c.pf, c.palette_size);
    out.push_back(Save(b));
  }
  BmpDesc rle;
  rle.width = 4;
  rle.height = 2;
  rle.bits = 8;
  rle.compression = 1;
  rle.clr_used = 2;
  rle.palette = {Quad(0, 0, 0), Quad(255, 0, 0)};
  // A run of four 1s, end of line, four absolute pixels 0 1 1 0, end of bitmap. The size field set
  // below covers all 12 bytes.
  rle.pixels = {4, 1, 0, 0, 0, 4, 0, 1, 1, 0, 0, 1};
  rle.size_image = uint32_t(rle.pixels.size());
  out.push_back(BuildBmp(rle));
  BmpDesc rle4 = rle;
  rle4.bits = 4;
  rle4.compression = 2;
  // The same idea at 4 bits: the run gives 1 0 1 0, and the four absolute pixels 0 1 1 0 fit in
  // two bytes, so no padding is needed.
  rle4.pixels = {4, 0x10, 0, 0, 0, 4, 0x01, 0x10, 0, 1};
  rle4.size_image = uint32_t(rle4.pixels.size());
  out.push_back(BuildBmp(rle4));
  BmpDesc bf;
  bf.width = 3;
  bf.bits = 16;
  bf.compression = 3;
  bf.masks = {0xF800, 0x07E0, 0x001F};
  bf.pixels = {1, 2, 3, 4, 5, 6, 0, 0};
  out.push_back(BuildBmp(bf));
  BmpDesc core;
  core.header_size = 12;
  core.width = 2;
  core.bits = 1;
  core.palette = {Quad(1, 1, 1), Quad(2, 2, 2)};
  core.pixels = {0x40, 0, 0, 0};
  out.push_back(BuildBmp(core));
  return out;
}

// The bitmap a failed load must leave alone.
void MakeWitness(TBitmap& b) {
  // No format is chosen, so the bitmap stays pfDevice. A loaded file comes back with a definite
  // format, which makes the format a sign of a half-done load.
  b.SetSize(2, 1);
  b.Canvas().SetPixel(0, 0, clRed);
}

void ExpectWitness(TBitmap& b) {
  // The size is asserted before a pixel is read. A failing ASSERT leaves just this helper; the
  // calling test goes on.
  ASSERT_EQ(b.Width(), 2);
  ASSERT_EQ(b.Height(), 1);
  EXPECT_EQ(b.PixelFormat(), TPixelFormat::pfDevice);
  EXPECT_EQ(b.Canvas().Pixel(0, 0), clRed);
}

TEST(BmpLoad, EveryTruncationIsRejectedAndChangesNothing) {
  for (const auto& bytes : ValidSamples()) {
    {
      TBitmap ok;
      Load(ok, bytes);  // the whole file loads
    }
    // Starts at 0, so an empty stream must be refused as well.
    for (size_t n = 0; n < bytes.size(); ++n) {
      SCOPED_TRACE("file of " + std::to_string(bytes.size()) + " bytes cut at " + std::to_string(n));
      TBitmap b;
      MakeWitness(b);
      int changes = 0;
      // Attached after MakeWitness, whose own edits would otherwise be counted.
      b.OnChange = [&](TPersistent*) { ++changes; };
      TMemoryStream s(std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(n)));
      EXPECT_THAT([&] { b.LoadFromStream(s); },
                  ThrowsMessage<EInvalidGraphic>(StrEq("Bitmap image is not valid")));
      ExpectWitness(b);
      EXPECT_EQ(changes, 0);
      // A failed load puts the stream back where it was, so that a caller could try another reader
      // on it.
      EXPECT_EQ(s.Position(), 0u);
    }
  }
}

// Every byte flipped to a few values: the reader either loads a picture or
// refuses it, and never reads outside the stream (the sanitizer build checks).
TEST(BmpLoad, FlippedBytesNeverCrash) {
  for (const auto& bytes : ValidSamples()) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      for (uint8_t v : {uint8_t(0x00), uint8_t(0x01), uint8_t(0x7F), uint8_t(0x80), uint8_t(0xFF),
                        uint8_t(bytes[i] ^ 0x10)}) {
        // A fresh copy per value keeps it to one changed byte. Some values equal the original byte
        // and leave the file intact; the one made with ^ 0x10 differs in every case.
        std::vector<uint8_t> broken = bytes;
        broken[i] = v;
        TBitmap b;
        try {
          Load(b, broken);
        } catch (const EInvalidGraphic& e) {
          // Not valid, or a size past the limit, named.
          ASSERT_THAT(e.what(), testing::MatchesRegex("Bitmap image is not valid|Picture too large: [0-9]+ x [0-9]+ "
                                                      "pixels \\(at most 178956970 pixels\\)"));
          continue;
        }
        // Whatever loaded is a consistent bitmap (a flipped size byte can make
        // it large: its corners and a few rows are read back).
        ASSERT_GT(b.Width(), 0);
        ASSERT_GT(b.Height(), 0);
        // The stride is checked against the width and depth that were loaded, since a flipped byte
        // may have changed either.
        ASSERT_EQ(b.Stride(), DibStride(uint64_t(b.Width()), b.BitsPerPixel()));
        for (int32_t y : {0, b.Height() / 2, b.Height() - 1})
          for (int32_t x = 0; x < std::min(b.Width(), 64); ++x) (void)b.Canvas().Pixel(x, y);
        (void)b.Canvas().Pixel(b.Width() - 1, b.Height() - 1);
      }
    }
  }
}

// shape is what BuildBmp turns into a file. patch then overwrites bytes of the result, for headers
// that contradict the data behind them; it is null where the shape alone is wrong. Being a plain
// function pointer, it takes lambdas without captures only.
struct HostileCase {
  const char* name;
  BmpDesc shape;
  // Applied to the built bytes.
  void (*patch)(std::vector<uint8_t>&);
};

BmpDesc Rgb24(int32_t w, int32_t h) {
  BmpDesc s;
  s.width = w;
  s.height = h;
  // The data is sized for the absolute values, as DibStride takes an unsigned width. A 1 x 1
  // picture gets 4 zero bytes, one with a zero side gets none.
  s.pixels.assign(size_t(DibStride(uint64_t(w < 0 ? -w : w), 24) * uint64_t(h < 0 ? -h : h)), 0);
  return s;
}

// A valid 2 x 1 picture with a two-entry table, which lies at bytes 54 to 61 of the file; the
// pixels follow at 62.
BmpDesc Indexed8() {
  BmpDesc s;
  s.width = 2;
  s.bits = 8;
  s.clr_used = 2;
  s.palette = {Quad(0, 0, 0), Quad(1, 1, 1)};
  s.pixels = {0, 1, 0, 0};
  return s;
}

// Keeps the size and table of Indexed8 and replaces the pixels with run-length codes. The image
// size field is left at its default, for the caller to set.
BmpDesc Rle8(std::vector<uint8_t> data) {
  BmpDesc s = Indexed8();
  s.compression = 1;
  s.pixels = std::move(data);
  return s;
}

TEST(BmpLoad, HostileHeadersAreRejected) {
  // Takes the description by value, so a variation can be written inside the table without
  // touching its base.
  auto with = [](BmpDesc s, auto f) {
    f(s);
    return s;
  };
  // Some numbers behind the cases: offset 56 falls inside the table at 54 to 61; 0 colours used at
  // 8 bits claims 1024 table bytes where 8 exist; a height of 2 needs 8 pixel bytes where 4 exist;
  // an RLE size of 2 ends the data after the first run, before its end mark.
  const HostileCase cases[] = {
      {"magic", Rgb24(1, 1), [](std::vector<uint8_t>& b) { b[1] = 'A'; }},
      {"header size 20", Rgb24(1, 1), [](std::vector<uint8_t>& b) { PutLE32(b.data() + 14, 20); }},
      {"header size beyond the stream", Rgb24(1, 1), [](std::vector<uint8_t>& b) { PutLE32(b.data() + 14, 0xFFFFFFF0); }},
      {"width 0", Rgb24(0, 1), nullptr},
      {"height 0", Rgb24(1, 0), nullptr},
      {"negative width", Rgb24(1, 1), [](std::vector<uint8_t>& b) { PutLE32(b.data() + 18, uint32_t(-4)); }},
      {"7 bits", with(Rgb24(1, 1), [](BmpDesc& s) { s.bits = 7; }), nullptr},
      {"0 bits", with(Rgb24(1, 1), [](BmpDesc& s) { s.bits = 0; }), nullptr},
      {"JPEG compression", with(Rgb24(1, 1), [](BmpDesc& s) { s.compression = 4; }), nullptr},
      {"PNG compression", with(Rgb24(1, 1), [](BmpDesc& s) { s.compression = 5; }), nullptr},
      {"RLE8 at 24 bits", with(Rgb24(1, 1), [](BmpDesc& s) { s.compression = 1; }), nullptr},
      {"RLE4 at 8 bits", with(Indexed8(), [](BmpDesc& s) { s.compression = 2; }), nullptr},
      {"bit fields at 8 bits", with(Indexed8(), [](BmpDesc& s) { s.compression = 3; }), nullptr},
      {"top-down RLE", with(Rle8({2, 1, 0, 1}), [](BmpDesc& s) { s.height = -1; }), nullptr},
      {"more rows than the stream holds", Rgb24(1, 1), [](std::vector<uint8_t>& b) { PutLE32(b.data() + 22, 2); }},
      {"pixel offset beyond the stream", Rgb24(1, 1), [](std::vector<uint8_t>& b) { PutLE32(b.data() + 10, 0xFFFFFFFF); }},
      {"pixel offset into the colour table", Indexed8(), [](std::vector<uint8_t>& b) { PutLE32(b.data() + 10, 56); }},
      {"pixel offset into the header", Rgb24(1, 1), [](std::vector<uint8_t>& b) { PutLE32(b.data() + 10, 20); }},
      {"colour table beyond the stream", with(Indexed8(), [](BmpDesc& s) { s.clr_used = 0; }), nullptr},
      {"mask with a hole", with(Rgb24(1, 1), [](BmpDesc& s) {
         // Red has bits 4 to 7 and 12 to 15, and green fills the gap between them. No two masks
         // overlap, so the split red mask is the sole reason to refuse.
         s.bits = 16;
         s.compression = 3;
         s.masks = {0xF0F0, 0x0F00, 0x000F};
       }), nullptr},
      {"masks beyond the stream", with(Rgb24(1, 1), [](BmpDesc& s) {
         s.bits = 32;
         s.compression = 3;
         s.pixels.clear();
       }), nullptr},
      {"RLE without end of bitmap", Rle8({2, 1, 0, 0}), nullptr},
      {"RLE absolute run past the data", Rle8({0, 8, 1, 1}), nullptr},
      {"RLE delta past the data", Rle8({0, 2, 1}), nullptr},
      {"RLE image size beyond the stream", with(Rle8({2, 1, 0, 1}), [](BmpDesc& s) { s.size_image = 5; }), nullptr},
      {"RLE image size cutting the data", with(Rle8({2, 1, 0, 1}), [](BmpDesc& s) { s.size_image = 2; }), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = BuildBmp(c.shape);
    if (c.patch) c.patch(bytes);
    TBitmap b;
    MakeWitness(b);
    EXPECT_THAT([&] { Load(b, bytes); },
                ThrowsMessage<EInvalidGraphic>(StrEq("Bitmap image is not valid")));
    ExpectWitness(b);
  }
}

// The limit has to be checked before the amount of data, or the one-row streams would be reported
// as not valid. The smallest height is negative, meaning top-down, and its magnitude 2147483648
// does not fit an int32_t, yet the message must name it.
TEST(BmpLoad, SizesPastThePixelLimitAreRefusedByName) {
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    std::function<void(std::vector<uint8_t>&)> patch;
    const char* message;
  } cases[] = {
      {"65536 x 65536", BuildBmp(Rgb24(1, 1)), [](std::vector<uint8_t>& b) {
         // The product is 2^32, which would wrap to 0 in 32 bits and slip under the limit.
         PutLE32(b.data() + 18, 65536);
         PutLE32(b.data() + 22, 65536);
       }, "Picture too large: 65536 x 65536 pixels (at most 178956970 pixels)"},
      // A few bytes of run-length data can declare any size.
      {"16384 x 16384 RLE", BuildBmp(Rle8({0, 1})), [](std::vector<uint8_t>& b) {
         // 16384 * 16384 is 268435456, above the limit, though the stream holds just an end mark.
         PutLE32(b.data() + 18, 16384);
         PutLE32(b.data() + 22, 16384);
       }, "Picture too large: 16384 x 16384 pixels (at most 178956970 pixels)"},
      {"huge width, stream of one row", BuildBmp(Rgb24(1, 1)), [](std::vector<uint8_t>& b) {
         PutLE32(b.data() + 18, 0x7FFFFFFF);
       }, "Picture too large: 2147483647 x 1 pixels (at most 178956970 pixels)"},
      {"smallest height", BuildBmp(Rgb24(1, 1)), [](std::vector<uint8_t>& b) { PutLE32(b.data() + 22, 0x80000000u); },
       "Picture too large: 1 x 2147483648 pixels (at most 178956970 pixels)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = c.bytes;
    c.patch(bytes);
    TBitmap b;
    MakeWitness(b);
    EXPECT_THAT([&] { Load(b, bytes); }, ThrowsMessage<EInvalidGraphic>(StrEq(c.message)));
    ExpectWitness(b);
  }
}

// Tolerances of the reader, each for files that exist in the wild.
TEST(BmpLoad, Tolerances) {
  // More colours used than the depth allows: the extra entries are skipped.
  BmpDesc many = Indexed8();
  many.bits = 1;
  many.clr_used = 4;
  // All four entries take up room in the file, so the pixels start at 54 + 16 = 70, not behind the
  // two that are kept. 0x40 is the bit pair 0 1, which picks these two.
  many.palette = {Quad(1, 0, 0), Quad(2, 0, 0), Quad(3, 0, 0), Quad(4, 0, 0)};
  many.pixels = {0x40, 0, 0, 0};
  TBitmap b;
  Load(b, BuildBmp(many));
  EXPECT_EQ(b.GetPalette().size(), 2u);
  EXPECT_EQ(Colors(b), (std::vector<TColor>{RGB(1, 0, 0), RGB(2, 0, 0)}));
  // Planes other than 1 and a wrong file size field are ignored.
  std::vector<uint8_t> bytes = BuildBmp(Rgb24(1, 1));
  // Offset 26 is the planes field and offset 2 the file size, which claims 12345 bytes for a file
  // of 58.
  PutLE16(bytes.data() + 26, 0);
  PutLE32(bytes.data() + 2, 12345);
  Load(b, bytes);
  EXPECT_EQ(b.Width(), 1);
}

TEST(BmpClipboard, RoundTripAndMissingFormat) {
  TBitmap b;
  MakeSample(b, TPixelFormat::pf8bit, 7);
  MemoryClipboard clip;
  b.SaveToClipboardFormat(clip);
  // The clipboard holds a complete file image, file header included.
  EXPECT_EQ(clip.GetData(kClipboardBitmap), Save(b));
  TBitmap back;
  back.LoadFromClipboardFormat(clip);
  EXPECT_EQ(Colors(back), Colors(b));

  MemoryClipboard empty;
  // Data is present but in another format, so the refusal depends on the format name, not on an
  // empty clipboard. The target bitmap must keep its picture.
  empty.SetData("GIF Image", {1, 2, 3});
  EXPECT_THAT([&] { back.LoadFromClipboardFormat(empty); },
              ThrowsMessage<EInvalidGraphic>(StrEq("Unsupported clipboard format")));
  EXPECT_EQ(Colors(back), Colors(b));
}

TEST(BmpLoad, RowPaddingIsClearWhateverTheFileAndMemoryHeld) {
  // Files whose row padding is not 0, read into memory that held other bytes:
  // the bitmap's padding is 0, so saving it writes 0 there.
  struct Case {
    const char* what;
    int32_t width;
    uint16_t bits;
    // 3 pixels at 24 bits use 9 of 12 bytes and leave 3. The 16-bit case is counted after
    // conversion: its file rows have 2 padding bytes, the bitmap's rows 3.
    size_t padding_per_row;  // of the bitmap
  };
  const Case cases[] = {
      {"24 bits", 3, 24, 3}, {"8 bits", 2, 8, 2}, {"4 bits", 3, 4, 2},
      {"16 bits become 24", 3, 16, 3}, {"32 bits", 1, 32, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BmpDesc d;
    d.width = c.width;
    d.height = 5;
    d.bits = c.bits;
    if (c.bits <= 8) {
      d.palette = {Quad(0, 0, 0), Quad(255, 255, 255)};
      d.clr_used = 2;
    }
    const size_t stride = size_t(DibStride(uint64_t(c.width), c.bits));
    // Rounds up to whole bytes: 3 pixels at 4 bits are 12 bits, so 2 bytes, and the other 2 of the
    // stride are padding.
    const size_t used = size_t((uint64_t(c.width) * c.bits + 7) / 8);
    for (int32_t y = 0; y < d.height; ++y) {
      // Each file row has its own value, 0x11 for the first up to 0x55 for the fifth, with 0xAB as
      // padding that must not reach the bitmap.
      for (size_t i = 0; i < stride; ++i) d.pixels.push_back(i < used ? uint8_t(0x11 * (y + 1)) : 0xAB);
    }
    const std::vector<uint8_t> bytes = BuildBmp(d);
    TBitmap b;
    // The size is that of the pixel memory the load will need, so 24 bits are used for the 16-bit
    // file: 12 * 5 = 60 bytes. It comes directly before Load so that little else can take the
    // dirtied block first.
    test::DirtyFreedMemory(DibStride(uint64_t(c.width), c.bits == 16 ? 24 : c.bits) * 5);
    Load(b, bytes);
    EXPECT_EQ(test::RowPadding(b), std::vector<uint8_t>(c.padding_per_row * 5, 0));
    if (c.bits != 16) {
      // The pixels themselves as the file has them.
      EXPECT_EQ(b.ScanLine(4)[0], 0x11);
      EXPECT_EQ(b.ScanLine(0)[0], 0x55);
    }
  }
}

// Compares colours alone, so the headers of the written file are not pinned down here.
TEST(BmpFile, SaveToFileAndLoadFromFile) {
  test::TempDir dir;
  TBitmap b;
  MakeSample(b, TPixelFormat::pf24bit, 0);
  const std::string path = dir.Path("pic.bmp");
  b.SaveToFile(path);
  TBitmap back;
  back.LoadFromFile(path);
  EXPECT_EQ(Colors(back), Colors(b));
}

}  // namespace
}  // namespace fw
