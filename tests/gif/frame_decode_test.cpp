// Decoding a frame into its bitmap (the BMP image, the bitmap's format and
// palette, caching, damage, size limits) and drawing frames and documents.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gif/frame_indices.h"
#include "gif/gif_image.h"
#include "platform/bitmap.h"
#include "platform/bmp_file.h"
#include "platform/indexed_image.h"
#include "platform/errors.h"
#include "support/gif_builder.h"

namespace fw {
namespace {

using test::Bytes;
using test::ColorTableDesc;
using test::GifBuilder;
using test::ImageDesc;
using test::Rgb;
using test::ScreenDesc;
using test::StreamOf;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

using test::kFourColors;

// If reading throws, the document is lost with the exception; a test that needs what a failed read
// leaves must load by itself.
std::unique_ptr<TGIFImage> Read(const Bytes& bytes) {
  auto doc = std::make_unique<TGIFImage>();
  TMemoryStream s = StreamOf(bytes);
  doc->LoadFromStream(s);
  return doc;
}

// An empty colour list means a file without a global colour table, not a table of no entries.
ScreenDesc Screen(uint16_t w, uint16_t h, std::vector<Rgb> colors) {
  if (colors.empty()) return test::ScreenOf(w, h);
  return test::ScreenOf(w, h, ColorTableDesc{std::move(colors)});
}

ImageDesc Picture(uint16_t w, uint16_t h, Bytes pixels) {
  return test::ImageOf(w, h, std::move(pixels));
}

// An image whose image data is written exactly as given.
ImageDesc RawImage(uint16_t w, uint16_t h, Bytes image_data) {
  return test::RawImageOf(w, h, std::move(image_data));
}

// `count` distinct colours.
std::vector<Rgb> Ramp(int count) {
  // Red alone makes the entries distinct up to 256 of them; blue wraps. Entry 1 is (1, 254, 7), a
  // value the depth test relies on.
  std::vector<Rgb> colors;
  for (int i = 0; i < count; ++i) colors.push_back(Rgb{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
  return colors;
}

// Each byte is widened before the shift: a byte of 128 or more moved up by 24 would not fit a
// signed int.
uint32_t Le32(const Bytes& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// ---- The decoded picture as a BMP file ----------------------------------------------

// The BMP file of the frame's decoded picture, as the edges write it.
TMemoryStream DecodedBmp(TGIFFrame& frame) {
  // Goes through DecodePixels, not FrameBitmap, so tests that use it cover the other way to a
  // picture.
  IndexedImage image;
  frame.DecodePixels(image);
  TMemoryStream bmp;
  WriteBmp(bmp, image);
  // Writing leaves the position at the end; a caller that loads the stream needs it at the start.
  bmp.Rewind();
  return bmp;
}

TEST(DecodedPicture, WritesTheBmpFileImage) {
  // 3 x 2 pixels of a 4-colour table: a 4-bit image with 16 palette entries.
  auto doc = Read(GifBuilder()
                      .Header()
                      .Screen(Screen(3, 2, kFourColors))
                      .Image(Picture(3, 2, {0, 1, 2, 3, 0, 1}))
                      .Trailer()
                      .Build());
  IndexedImage image;
  doc->FrameAt(0)->DecodePixels(image);
  // Four colours need 2 bits, which is raised to the next depth used, 4.
  EXPECT_EQ(image.bits, 4);
  EXPECT_EQ(image.palette.size(), 16u);
  TMemoryStream target;
  WriteBmp(target, image);

  // The header numbers follow from the layout: 14 + 40 bytes of headers and 16 * 4 of palette put
  // the pixels at 118. Three 4-bit pixels pad to 4 bytes, so two rows take 8 and the file 126.
  Bytes expected = {'B', 'M', 126, 0, 0, 0, 0, 0, 0, 0, 118, 0, 0, 0,  // file header
                    40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 4, 0,   // size, width, height, planes, bits
                    0, 0, 0, 0, 8, 0, 0, 0,                            // no compression, image size
                    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,    // resolution, colours used/important
                    0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
  // Entries beyond the colour table are filled with 128 in all four bytes, the reserved one
  // included, unlike the real colours with 0 there.
  for (int i = 4; i < 16; ++i) expected.insert(expected.end(), {128, 128, 128, 128});
  // Rows bottom-up, two pixels a byte, each row padded to 4 bytes.
  expected.insert(expected.end(), {0x30, 0x10, 0, 0, 0x01, 0x20, 0, 0});
  // The lower row 3, 0, 1 comes first as 0x30 0x10, then 0, 1, 2 as 0x01 0x20: the left pixel is
  // in the high half of the byte, and the unused half is 0.
  EXPECT_EQ(target.Bytes(), expected);
}

// Takes the same picture on two ways, directly through FrameBitmap and through a BMP file loaded
// again, and expects equal format, palette and indices.
TEST(DecodedPicture, DepthFollowsTheColourTableAndTheBitmapIsTheLoadedImage) {
  struct Case {
    int table_depth;
    int bmp_depth;
    TPixelFormat format;
  } cases[] = {{1, 1, TPixelFormat::pf1bit}, {2, 4, TPixelFormat::pf4bit}, {3, 4, TPixelFormat::pf4bit},
               {4, 4, TPixelFormat::pf4bit}, {5, 8, TPixelFormat::pf8bit}, {7, 8, TPixelFormat::pf8bit},
               {8, 8, TPixelFormat::pf8bit}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table_depth);
    const int colors = 1 << c.table_depth;
    Bytes pixels;
    // The step 5 is odd, so up to 32 colours each index occurs among the 45 pixels.
    for (int i = 0; i < 9 * 5; ++i) pixels.push_back(uint8_t((i * 5) % colors));
    auto doc = Read(GifBuilder()
                        .Header()
                        .Screen(Screen(9, 5, Ramp(colors)))
                        .Image(Picture(9, 5, pixels))
                        .Trailer()
                        .Build());
    TGIFFrame& frame = *doc->FrameAt(0);

    TMemoryStream bmp = DecodedBmp(frame);
    const uint32_t entries = 1u << c.bmp_depth;
    // Rows are padded to 32 bits: nine pixels take 4 bytes at 1 bit, 8 at 4 bits and 12 at 8 bits.
    const uint32_t stride = ((9 * c.bmp_depth + 31) / 32) * 4;
    // In a BMP file the bit depth stands at byte 28, the start of the pixels at 10 and the file
    // size at 2.
    EXPECT_EQ(bmp.Bytes()[28], c.bmp_depth);
    EXPECT_EQ(Le32(bmp.Bytes(), 10), 54 + 4 * entries);
    EXPECT_EQ(Le32(bmp.Bytes(), 2), 54 + 4 * entries + stride * 5);
    EXPECT_EQ(bmp.Size(), 54 + 4 * entries + stride * 5);

    TBitmap loaded;
    loaded.LoadFromStream(bmp);
    TBitmap& decoded = *frame.FrameBitmap();
    EXPECT_EQ(decoded.PixelFormat(), c.format);
    EXPECT_EQ(loaded.PixelFormat(), c.format);
    EXPECT_EQ(decoded.GetPalette(), loaded.GetPalette());
    ASSERT_EQ(decoded.GetPalette().size(), entries);
    EXPECT_EQ(decoded.GetPalette()[1], (TRGBQuad{7, 254, 1, 0}));
    // If the table is smaller than the palette of that depth, the first entry behind it must be
    // filler; at 2, 16 and 256 colours there is none.
    if (entries > uint32_t(colors)) {
      EXPECT_EQ(decoded.GetPalette()[size_t(colors)], (TRGBQuad{128, 128, 128, 128}));
    }
    EXPECT_EQ(BitmapIndices(decoded), pixels);
    EXPECT_EQ(BitmapIndices(loaded), pixels);
    EXPECT_EQ(decoded.HandleType(), TBitmapHandleType::bmDIB);
    EXPECT_FALSE(frame.Damaged());
  }
}

TEST(FrameBitmap, TheCodeSizeNotTheTableSeparatesIndicesFromStrings) {
  // Code size 2 under a 256-colour table: codes 6, 7, ... are strings of the
  // code table, not colour indices 6, 7, ...; and code size 8 under a
  // 4-colour table.
  struct Case {
    int colors;
    int code_size;
  } cases[] = {{256, 2}, {256, 3}, {32, 4}, {4, 8}, {2, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.colors) + " colours, code size " + std::to_string(c.code_size));
    Bytes pixels;
    // Runs of three equal pixels let the encoder form strings. The indices stay below 4, so they
    // fit even code size 2.
    for (int i = 0; i < 12 * 7; ++i) pixels.push_back(uint8_t((i / 3) % std::min(c.colors, 4)));
    ImageDesc picture = Picture(12, 7, pixels);
    // Set after the picture is made, so the code size no longer follows from the colours.
    picture.min_code_size = c.code_size;
    auto doc = Read(GifBuilder().Header().Screen(Screen(12, 7, Ramp(c.colors))).Image(picture).Trailer().Build());
    TGIFFrame& frame = *doc->FrameAt(0);
    EXPECT_EQ(BitmapIndices(*frame.FrameBitmap()), pixels);
    EXPECT_FALSE(frame.Damaged());
    // The second way, DecodePixels and the BMP file, must separate codes the same way.
    TMemoryStream bmp = DecodedBmp(frame);
    TBitmap loaded;
    loaded.LoadFromStream(bmp);
    EXPECT_EQ(BitmapIndices(loaded), pixels);
  }
}

TEST(FrameBitmap, AValueBeyondTheColourTableTakesExactlyOnePixel) {
  // Code size 8 over small tables: every code below the clear code (256) is
  // one pixel value. A value the bitmap cannot hold is index 0 and the pixels
  // after it stay in their places; one it can hold is kept.
  struct Case {
    int colors;
    Bytes pixels;
    Bytes expected;
  } cases[] = {
      {2, {0, 1, 5, 1, 0}, {0, 1, 0, 1, 0}},            // 1-bit bitmap
      {4, {0, 3, 9, 200, 2}, {0, 3, 9, 0, 2}},          // 4-bit bitmap
      {32, {1, 200, 31, 255, 0}, {1, 200, 31, 255, 0}},  // 8-bit bitmap
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.colors) + " colours");
    ImageDesc picture = Picture(5, 1, c.pixels);
    // With code size 8, all values up to 255 can stand in the stream, whatever the size of the
    // table.
    picture.min_code_size = 8;
    auto doc = Read(GifBuilder().Header().Screen(Screen(5, 1, Ramp(c.colors))).Image(picture).Trailer().Build());
    TGIFFrame& frame = *doc->FrameAt(0);
    EXPECT_EQ(BitmapIndices(*frame.FrameBitmap()), c.expected);
    EXPECT_FALSE(frame.Damaged());
  }
}

TEST(FrameBitmap, TwoColoursGiveAOneBitBitmap) {
  struct Case {
    const char* name;
    std::vector<Rgb> colors;
    bool monochrome;
  } cases[] = {{"black and white", {{0, 0, 0}, {255, 255, 255}}, true},
               {"red and blue", {{255, 0, 0}, {0, 0, 255}}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Ten pixels need two bytes at 1 bit each, so the row goes on past a byte boundary.
    const Bytes pixels = {1, 0, 0, 1, 1, 1, 0, 0, 1, 0};
    auto doc = Read(GifBuilder().Header().Screen(Screen(10, 1, c.colors)).Image(Picture(10, 1, pixels)).Trailer().Build());
    TBitmap& b = *doc->FrameAt(0)->FrameBitmap();
    EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf1bit);
    EXPECT_EQ(b.Monochrome(), c.monochrome);
    EXPECT_EQ(b.HandleType(), TBitmapHandleType::bmDIB);
    EXPECT_EQ(BitmapIndices(b), pixels);
    // The first pixel has index 1, so it must show the second colour of the pair; swapped palette
    // entries would be seen here.
    EXPECT_EQ(b.Canvas().Pixel(0, 0), RGB(c.colors[1].r, c.colors[1].g, c.colors[1].b));
  }
}

TEST(FrameBitmap, AnInterlacedFrameEqualsTheSamePictureStoredPlainly) {
  Bytes pixels;
  // Interlaced data stores rows 0, 8, 4, 2, 6, 10 and then the odd ones. Left in that order they
  // would read 0, 0, 0, 2, ... instead of 0, 1, 2, 3, ..., so a missing reordering shows.
  for (int i = 0; i < 5 * 11; ++i) pixels.push_back(uint8_t(i / 5 % 4));  // row number mod 4
  ImageDesc plain = Picture(5, 11, pixels);
  // Both descriptions list the same pixels; the flag alone differs.
  ImageDesc interlaced = plain;
  interlaced.interlace = true;
  auto doc = Read(GifBuilder().Header().Screen(Screen(5, 11, kFourColors)).Image(plain).Image(interlaced).Trailer().Build());
  ASSERT_EQ(doc->FrameCount(), 2);
  EXPECT_TRUE(doc->FrameAt(1)->Interlace());
  EXPECT_EQ(BitmapIndices(*doc->FrameAt(0)->FrameBitmap()), pixels);
  EXPECT_EQ(BitmapIndices(*doc->FrameAt(1)->FrameBitmap()), pixels);
}

TEST(FrameBitmap, AnEmptiedBitmapIsDecodedAgain) {
  auto doc = Read(GifBuilder().Header().Screen(Screen(2, 2, kFourColors)).Image(Picture(2, 2, {3, 2, 1, 0})).Trailer().Build());
  TGIFFrame& frame = *doc->FrameAt(0);
  TBitmap* first = frame.FrameBitmap();
  // Empties the cached picture. The next FrameBitmap must not hand out this empty bitmap as the
  // result.
  first->SetSize(0, 0);
  TBitmap* again = frame.FrameBitmap();
  EXPECT_EQ(again->Width(), 2);
  EXPECT_THAT(BitmapIndices(*again), ElementsAre(3, 2, 1, 0));
}

TEST(FrameBitmap, AFrameWithoutColourTableFailsOnEveryCall) {
  // Reading decodes frame 0, so that frame needs a table of its own; otherwise the read would fail
  // and the frame under test would not be reached.
  ImageDesc own = Picture(2, 1, {1, 0});
  own.local_table = ColorTableDesc{kFourColors};
  ImageDesc none = Picture(2, 1, {1, 0});
  none.min_code_size = 2;
  auto doc = Read(GifBuilder().Header().Screen(Screen(2, 1, {})).Image(own).Image(none).Trailer().Build());
  ASSERT_EQ(doc->FrameCount(), 2);
  TGIFFrame& frame = *doc->FrameAt(1);
  // The second call shows that the empty bitmap left by the first failure is not taken for a
  // decoded picture.
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_THAT([&] { frame.FrameBitmap(); },
                ThrowsMessage<EInvalidGraphicOperation>(StrEq("Wrong number of colors; must be a power of 2")));
    EXPECT_TRUE(frame.Bitmap()->Empty());
  }
  IndexedImage image;
  // Starts with a size of its own, so the zeros below show that a failed decode clears what the
  // caller handed in.
  image.Reset(3, 1, 8);
  EXPECT_THAT([&] { frame.DecodePixels(image); },
              ThrowsMessage<EInvalidGraphicOperation>(StrEq("Wrong number of colors; must be a power of 2")));
  EXPECT_EQ(image.width, 0);
  EXPECT_EQ(image.height, 0);
}

TEST(FrameBitmap, DamageIsAddedNeverCleared) {
  test::LzwOptions no_end;
  no_end.emit_end = false;
  ImageDesc short_data = Picture(4, 2, {});
  // Three pixels for a frame of eight, without an end code: the data runs out while rows remain.
  short_data.raw_image_data = test::ImageData(2, test::LzwEncode(Bytes(3, 1), 2, no_end));
  auto doc = Read(GifBuilder()
                      .Header()
                      .Screen(Screen(4, 2, kFourColors))
                      .Image(Picture(4, 2, Bytes(8, 2)))
                      .Image(short_data)
                      .Trailer()
                      .Build());
  TGIFFrame& clean = *doc->FrameAt(0);
  EXPECT_FALSE(clean.Damaged());
  // Damage set from outside must survive a decode that finds none; emptying the bitmap forces that
  // decode.
  clean.SetDamaged(true);
  clean.FrameBitmap()->SetSize(0, 0);
  clean.FrameBitmap();
  EXPECT_TRUE(clean.Damaged());

  TGIFFrame& cut = *doc->FrameAt(1);
  EXPECT_FALSE(cut.Damaged());  // not decoded yet
  // The three pixels present are kept, and the missing ones read as index 0.
  EXPECT_THAT(BitmapIndices(*cut.FrameBitmap()), ElementsAre(1, 1, 1, 0, 0, 0, 0, 0));
  EXPECT_TRUE(cut.Damaged());
  // Clears the flag by hand, so the last check proves that DecodePixels raises it again by itself.
  cut.SetDamaged(false);
  DecodedBmp(cut);
  EXPECT_TRUE(cut.Damaged());
}

TEST(FrameBitmap, FramesBeyondTheBitmapLimitFailWithoutAllocating) {
  // 16385 x 16385 is just above 2^28 pixels; 65535 x 65535 would be 4 GiB.
  for (uint16_t side : {uint16_t(16385), uint16_t(65535)}) {
    SCOPED_TRACE(side);
    // Just the code size 2 and the closing empty block: the size must be refused before image data
    // matters.
    ImageDesc huge = RawImage(side, side, Bytes{2, 0});
    auto doc = Read(GifBuilder()
                        .Header()
                        .Screen(Screen(2, 2, kFourColors))
                        .Image(Picture(2, 2, {0, 1, 2, 3}))
                        .Image(huge)
                        .Trailer()
                        .Build());
    TGIFFrame& frame = *doc->FrameAt(1);
    const std::string refusal = "Frame 1 (" + std::to_string(side) + " x " + std::to_string(side) + ") is too large";
    EXPECT_THAT([&] { frame.FrameBitmap(); }, ThrowsMessage<EInvalidGraphicOperation>(StrEq(refusal)));
    EXPECT_TRUE(frame.Bitmap()->Empty());
    // DecodePixels must refuse with the same message, before the BMP file is written.
    EXPECT_THAT([&] { DecodedBmp(frame); }, ThrowsMessage<EInvalidGraphicOperation>(StrEq(refusal)));
  }
}

TEST(FrameBitmap, AFrameWithoutPixelsGivesAnEmptyBitmap) {
  // A logical screen 0 wide: the frame's width 0 stands for it and stays 0.
  ImageDesc zero = RawImage(0, 3, test::ImageData(2, test::LzwEncode({1}, 2)));
  auto doc = Read(GifBuilder().Header().Screen(Screen(0, 3, kFourColors)).Image(zero).Trailer().Build());
  ASSERT_EQ(doc->FrameCount(), 1);
  TGIFFrame& frame = *doc->FrameAt(0);
  EXPECT_TRUE(frame.FrameBitmap()->Empty());
  EXPECT_EQ(frame.FrameWidth(), 0);
}

// ---- Decoding into the caller's memory ------------------------------------------------

// What a caller that decodes frame after frame into one IndexedImage sees:
// the rows FrameBitmap gives, whatever the frame before left in the memory.
TEST(DecodePixels, GivesTheBitmapsRowsInMemoryReusedFromFrameToFrame) {
  test::LzwOptions no_end;
  no_end.emit_end = false;
  ImageDesc cut = Picture(7, 3, {});  // 3 pixels, then the data runs out
  cut.raw_image_data = test::ImageData(2, test::LzwEncode(Bytes(3, 1), 2, no_end));
  ImageDesc interlaced = Picture(5, 11, {});
  // The step 7 changes the index from pixel to pixel, so a misplaced interlaced row is noticed.
  for (int i = 0; i < 55; ++i) interlaced.pixels.push_back(uint8_t((i * 7) % 4));
  interlaced.interlace = true;
  // At 1 bit a row of 13 pixels leaves 19 bits of padding in its 4 bytes, where remains of the
  // earlier, larger frame would show.
  ImageDesc two_colours = Picture(13, 3, {});
  for (int i = 0; i < 39; ++i) two_colours.pixels.push_back(uint8_t((i / 3) % 2));
  two_colours.local_table = ColorTableDesc{{{0, 0, 0}, {255, 255, 255}}};
  // A row of 33 bytes is padded to 36, and this frame needs the most memory of all here.
  ImageDesc wide = Picture(33, 9, {});  // 8 bits: a 256-colour table
  for (int i = 0; i < 33 * 9; ++i) wide.pixels.push_back(uint8_t(i * 5));
  wide.local_table = ColorTableDesc{Ramp(256)};
  ImageDesc small = Picture(3, 1, {3, 0, 2});
  const Bytes file = GifBuilder()
                         .Header()
                         .Screen(Screen(40, 12, kFourColors))
                         .Image(wide)  // frame 0, decoded by reading
                         .Image(wide)  // the largest frame fills the memory first
                         .Image(cut)
                         .Image(interlaced)
                         .Image(two_colours)
                         .Image(small)
                         .Trailer()
                         .Build();
  // Two documents from the same bytes: one makes bitmaps to compare with, the other decodes into
  // memory alone, so neither can use the other's result.
  auto reference = Read(file);
  auto doc = Read(file);
  IndexedImage pixels;
  // Starts at 1 because frame 0 already has its bitmap from reading, which would fail the check
  // that none was made.
  for (int32_t i = 1; i < doc->FrameCount(); ++i) {
    SCOPED_TRACE(i);
    TGIFFrame& frame = *doc->FrameAt(i);
    frame.DecodePixels(pixels);
    TBitmap& bitmap = *reference->FrameAt(i)->FrameBitmap();
    EXPECT_FALSE(frame.HasBitmap() && !frame.Bitmap()->Empty());  // no bitmap made
    // Compared after both decodes, since damage is known only then.
    EXPECT_EQ(frame.Damaged(), reference->FrameAt(i)->Damaged());
    ASSERT_EQ(pixels.width, bitmap.Width());
    ASSERT_EQ(pixels.height, bitmap.Height());
    ASSERT_EQ(pixels.bits, bitmap.BitsPerPixel());
    EXPECT_EQ(pixels.palette, bitmap.GetPalette());
    ASSERT_EQ(pixels.stride, size_t(bitmap.Stride()));
    for (int32_t y = 0; y < pixels.height; ++y) {
      // Whole rows, the padding after the last pixel included.
      EXPECT_TRUE(std::equal(pixels.Row(y), pixels.Row(y) + pixels.stride, bitmap.ScanLine(y))) << "row " << y;
    }
    // Rows can agree while the checksum helper unpacks them wrongly, so it is checked at each
    // depth against the plain indices.
    EXPECT_EQ(IndicesCrc32(pixels), Crc32(BitmapIndices(bitmap)));
  }
  EXPECT_TRUE(doc->FrameAt(2)->Damaged());
}

TEST(DecodePixels, FailsAndGivesNothingAsFrameBitmapDoes) {
  ImageDesc none = Picture(2, 1, {1, 0});  // no colour table anywhere
  none.min_code_size = 2;
  ImageDesc own = Picture(2, 1, {1, 0});
  own.local_table = ColorTableDesc{kFourColors};
  ImageDesc huge = RawImage(16385, 16385, Bytes{2, 0});
  // Has a table of its own, so that the size, not the missing colours, is what makes this frame
  // fail.
  huge.local_table = ColorTableDesc{kFourColors};
  auto doc = Read(GifBuilder().Header().Screen(Screen(2, 1, {})).Image(own).Image(none).Image(huge).Trailer().Build());
  ASSERT_EQ(doc->FrameCount(), 3);
  IndexedImage pixels;
  EXPECT_THAT([&] { doc->FrameAt(1)->DecodePixels(pixels); },
              ThrowsMessage<EInvalidGraphicOperation>(StrEq("Wrong number of colors; must be a power of 2")));
  EXPECT_EQ(pixels.width, 0);
  EXPECT_THAT([&] { doc->FrameAt(2)->DecodePixels(pixels); },
              ThrowsMessage<EInvalidGraphicOperation>(StrEq("Frame 2 (16385 x 16385) is too large")));
  EXPECT_EQ(pixels.height, 0);
  // The checksum of no bytes is 0.
  EXPECT_EQ(IndicesCrc32(pixels), 0u);

  // A frame without a code stream holds no picture: 0 x 0, like its empty bitmap.
  doc->FrameAt(0)->DecodePixels(pixels);
  EXPECT_EQ(pixels.width, 2);
  // Removes the codes but keeps size and colours: no stream means an empty picture, not an error
  // and not a picture of index 0.
  doc->FrameAt(0)->Encoding()->CodeStream.reset();
  doc->FrameAt(0)->DecodePixels(pixels);
  EXPECT_EQ(pixels.width, 0);
  EXPECT_EQ(pixels.height, 0);
}

TEST(FrameBitmap, DecodingReportsProgressToTheDocument) {
  auto doc = Read(GifBuilder()
                      .Header()
                      .Screen(Screen(4, 4, kFourColors))
                      .Image(Picture(4, 4, Bytes(16, 1)))
                      .Image(Picture(4, 4, Bytes(16, 2)))
                      .Trailer()
                      .Build());
  std::vector<std::string> seen;
  // Set after the read, so the calls recorded belong to the decode of frame 1 and not to loading.
  doc->OnProgress = [&](TPersistent* sender, TProgressStage stage, uint8_t percent, bool, const TRect&,
                        const std::string&) {
    EXPECT_EQ(sender, doc.get());
    // Calls while running are left out, as the test sets no number for them; what must hold is the
    // start at 0 and the end at 100 percent, once each.
    if (stage != TProgressStage::psRunning) seen.push_back(std::to_string(int(stage)) + ":" + std::to_string(percent));
  };
  doc->FrameAt(1)->FrameBitmap();
  EXPECT_THAT(seen, ElementsAre("0:0", "2:100"));
}

// ---- Drawing ----------------------------------------------------------------------

// A true-colour canvas of the given size filled with one colour.
std::unique_ptr<TBitmap> Canvas(int32_t w, int32_t h, TColor fill) {
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(TPixelFormat::pf24bit);
  // The brush must be set before SetSize, which is what fills the new area with it.
  b->Canvas().SetBrushColor(fill);
  b->SetSize(w, h);
  return b;
}

// Row by row from the top, left to right, so the expected lists read like the picture.
std::vector<TColor> Pixels(TBitmap& b) {
  std::vector<TColor> out;
  for (int32_t y = 0; y < b.Height(); ++y)
    for (int32_t x = 0; x < b.Width(); ++x) out.push_back(b.Canvas().Pixel(x, y));
  return out;
}

// Red, green / blue, white with green (index 1) as the key colour.
std::unique_ptr<TGIFImage> KeyedDocument() {
  // The last argument of GraphicControl is the transparent index, here 1, the green pixel at the
  // top right.
  return Read(GifBuilder()
                  .Header()
                  .Screen(Screen(2, 2, kFourColors))
                  .GraphicControl(0, 0, 1)
                  .Image(Picture(2, 2, {0, 1, 2, 3}))
                  .Trailer()
                  .Build());
}

constexpr TColor R = RGB(255, 0, 0), G = RGB(0, 255, 0), B = RGB(0, 0, 255), W = RGB(255, 255, 255),
                 K = RGB(0, 0, 0);

TEST(Draw, TheDocumentLeavesTheKeyColourOutOnlyWhenTransparent) {
  auto doc = KeyedDocument();
  ASSERT_EQ(doc->FrameAt(0)->KeyColor(), G);

  auto canvas = Canvas(2, 2, clBlack);
  doc->Draw(canvas->Canvas(), Rect(0, 0, 2, 2));
  // The canvas shows through as black in the place of green.
  EXPECT_THAT(Pixels(*canvas), ElementsAre(R, K, B, W));

  doc->SetTransparent(false);
  canvas = Canvas(2, 2, clBlack);
  doc->Draw(canvas->Canvas(), Rect(0, 0, 2, 2));
  EXPECT_THAT(Pixels(*canvas), ElementsAre(R, G, B, W));
}

TEST(Draw, DrawFrameStretchesIntoTheRectangle) {
  auto doc = KeyedDocument();
  TGIFFrame& frame = *doc->FrameAt(0);
  // Right and bottom of the rectangle are exclusive: from 1 to 5 is four pixels, so each of the 2
  // x 2 source pixels covers 2 x 2 and a border of one pixel stays untouched.
  const std::vector<TColor> opaque = {K, K, K, K, K, K,  //
                                      K, R, R, G, G, K,  //
                                      K, R, R, G, G, K,  //
                                      K, B, B, W, W, K,  //
                                      K, B, B, W, W, K,  //
                                      K, K, K, K, K, K};
  auto canvas = Canvas(6, 6, clBlack);
  frame.DrawFrame(canvas->Canvas(), Rect(1, 1, 5, 5), false);
  EXPECT_THAT(Pixels(*canvas), ElementsAreArray(opaque));

  std::vector<TColor> keyed = opaque;
  // The expected picture with the key left out is the opaque one with the canvas colour wherever
  // green stood.
  for (TColor& c : keyed) c = c == G ? K : c;
  canvas = Canvas(6, 6, clBlack);
  frame.DrawFrame(canvas->Canvas(), Rect(1, 1, 5, 5), true);
  EXPECT_THAT(Pixels(*canvas), ElementsAreArray(keyed));
}

TEST(Draw, ExactlyThePixelsOfTheTransparentIndexAreLeftOut) {
  // Entries 0 and 3 hold the same colour; index 3 is the transparent one, so
  // the pixels of index 0 stay opaque.
  constexpr TColor D = RGB(10, 20, 30);
  const std::vector<Rgb> twice = {{10, 20, 30}, {255, 0, 0}, {0, 255, 0}, {10, 20, 30}};
  auto doc = Read(GifBuilder()
                      .Header()
                      .Screen(Screen(4, 1, twice))
                      .GraphicControl(0, 0, 3)
                      .Image(Picture(4, 1, {0, 3, 1, 3}))
                      .Trailer()
                      .Build());
  TGIFFrame& frame = *doc->FrameAt(0);
  // By colour alone, indices 0 and 3 cannot be told apart; the frame must keep the index as well
  // as the colour.
  EXPECT_EQ(frame.KeyColor(), D);
  EXPECT_EQ(frame.TransparentIndex(), 3);
  auto canvas = Canvas(4, 1, clBlack);
  frame.DrawFrame(canvas->Canvas(), Rect(0, 0, 4, 1), true);
  EXPECT_THAT(Pixels(*canvas), ElementsAre(D, K, R, K));
  // A colour picked anew is a new transparent colour: its first entry.
  frame.SetKeyColor(R);
  // Goes through red first, because D is already the key colour. The search by colour then finds
  // entry 0, so index 0 is left out and the pixels of index 3 are drawn.
  frame.SetKeyColor(D);
  EXPECT_EQ(frame.TransparentIndex(), 0);
  canvas = Canvas(4, 1, clBlack);
  frame.DrawFrame(canvas->Canvas(), Rect(0, 0, 4, 1), true);
  EXPECT_THAT(Pixels(*canvas), ElementsAre(K, D, R, D));
}

TEST(Draw, ABlackAndWhiteFrameIsKeyedOnItsOwnTransparentColour) {
  struct Case {
    const char* name;
    uint8_t transparent_index;
    // The canvas is green, so a pixel left out can be told from a drawn black or white one.
    std::vector<TColor> expected;
  } cases[] = {{"keyed on black", 0, {G, W, W, G}}, {"keyed on white", 1, {K, G, G, K}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = Read(GifBuilder()
                        .Header()
                        .Screen(Screen(4, 1, {{0, 0, 0}, {255, 255, 255}}))
                        .GraphicControl(0, 0, c.transparent_index)
                        .Image(Picture(4, 1, {0, 1, 1, 0}))
                        .Trailer()
                        .Build());
    TGIFFrame& frame = *doc->FrameAt(0);
    ASSERT_TRUE(frame.FrameBitmap()->Monochrome());
    auto canvas = Canvas(4, 1, G);
    frame.DrawFrame(canvas->Canvas(), Rect(0, 0, 4, 1), true);
    EXPECT_THAT(Pixels(*canvas), ElementsAreArray(c.expected));
    // The same picture not yet encoded (a bitmap alone) is keyed on the colour.
    TGIFImage copy;
    // A frame made from a bitmap knows no transparent index; the key colour set next is all it has
    // to go by.
    copy.AppendFrame(frame.FrameBitmap());
    copy.FrameAt(0)->SetKeyColor(frame.KeyColor());
    canvas = Canvas(4, 1, G);
    copy.FrameAt(0)->DrawFrame(canvas->Canvas(), Rect(0, 0, 4, 1), true);
    EXPECT_THAT(Pixels(*canvas), ElementsAreArray(c.expected));
  }
}

TEST(Draw, NothingIsDrawnWithoutAnActiveFrame) {
  // A read that fails after a frame keeps it, with no active frame.
  auto doc = std::make_unique<TGIFImage>();
  // The bytes after the image are an extension introducer and a label with nothing behind them, so
  // the read fails when frame 0 is already complete.
  TMemoryStream s = StreamOf(GifBuilder()
                                 .Header()
                                 .Screen(Screen(2, 2, kFourColors))
                                 .Image(Picture(2, 2, {0, 1, 2, 3}))
                                 .Raw({0x21, 0x99})
                                 .Build());
  // Loads by itself because the helper would lose the document when the read throws.
  EXPECT_THROW(doc->LoadFromStream(s), EInvalidGraphicOperation);
  ASSERT_EQ(doc->FrameCount(), 1);
  ASSERT_EQ(doc->ActiveIndex(), -1);
  auto canvas = Canvas(2, 2, clBlack);
  doc->Draw(canvas->Canvas(), Rect(0, 0, 2, 2));
  EXPECT_THAT(Pixels(*canvas), ElementsAre(K, K, K, K));
}

TEST(Draw, ThePaletteIsTheActiveBitmaps) {
  auto doc = KeyedDocument();
  const TPalette palette = doc->GetPalette();
  // The bitmap has 4 bits, so the palette has 16 entries although the file's table has 4; the last
  // one is filler.
  ASSERT_EQ(palette.size(), 16u);
  EXPECT_EQ(palette[2], (TRGBQuad{255, 0, 0, 0}));
  EXPECT_EQ(palette[15], (TRGBQuad{128, 128, 128, 128}));
  // A document without frames has no active bitmap and gives an empty palette.
  TGIFImage empty;
  EXPECT_TRUE(empty.GetPalette().empty());
}

// A copy of a document shares its frames' code streams; the preview's thread,
// the save's pool and the editor decode them at the same time. Decoding reads
// the stream without moving anything the other readers see.
TEST(DecodePixels, ThreadsDecodingOneSharedCodeStreamAllGetThePicture) {
  ImageDesc noisy = Picture(512, 256, {});
  uint32_t state = 1;
  // A simple generator of noise; the upper half of the state is used because the low bits of such
  // a generator repeat after a short period. Noise compresses badly, which keeps the stream long
  // and the decodes overlapping.
  for (int i = 0; i < 512 * 256; ++i) {
    state = state * 1103515245u + 12345u;
    noisy.pixels.push_back(uint8_t((state >> 16) % 4));
  }
  const Bytes file = GifBuilder().Header().Screen(Screen(512, 256, kFourColors)).Image(noisy).Trailer().Build();
  auto original = Read(file);
  TGIFImage copy;
  copy.Assign(original.get());
  // Compares the pointers: without a shared encoding the threads would test nothing in common.
  ASSERT_EQ(original->FrameAt(0)->Encoding(), copy.FrameAt(0)->Encoding());  // one stream, two documents

  const uint32_t expected = Crc32(noisy.pixels);
  // One count for each thread; both spin until it reaches 0.
  std::atomic<int> waiting{2};
  // The image and the counter belong to one thread each, so the code stream is what they share in
  // decoding.
  auto decode_often = [expected, &waiting](TGIFFrame& frame, int& wrong) {
    IndexedImage image;
    // Both threads start together, so that their decodes overlap.
    --waiting;
    while (waiting.load() > 0) std::this_thread::yield();
    for (int round = 0; round < 100; ++round) {
      try {
        frame.DecodePixels(image, false);
        if (image.width != 512 || image.height != 256 || IndicesCrc32(image) != expected) ++wrong;
      } catch (const std::exception&) {
        // Counted instead of passed on: an exception that leaves a thread's function would end the
        // whole program.
        ++wrong;
      }
    }
  };
  int wrong_original = 0;
  int wrong_copy = 0;
  std::thread other([&] { decode_often(*copy.FrameAt(0), wrong_copy); });
  decode_often(*original->FrameAt(0), wrong_original);
  // Must come before wrong_copy is read: the counter is a plain int, and joining is what makes the
  // other thread's writes visible here.
  other.join();
  EXPECT_EQ(wrong_original, 0);
  EXPECT_EQ(wrong_copy, 0);
}

}  // namespace
}  // namespace fw
