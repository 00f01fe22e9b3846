// Encoding frames that hold only a bitmap: colour tables by pixel format,
// the global or local table, the logical screen, grey reduction, the
// cancelled encoding, and indexed images the encoder must refuse without
// reading outside them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gif/gif_image.h"
#include "gif/gif_writer.h"
#include "gif/write_test_util.h"
#include "platform/bitmap.h"
#include "platform/dib.h"
#include "platform/errors.h"
#include "platform/platform_test_util.h"
#include "support/gif_builder.h"

// Fixtures name only the fields they need.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace fw {
namespace {

using test::ByteVec;
using ::testing::ElementsAre;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// The padding a reduced table is expected to hold after the colours in use: a picture of two
// colours has it from entry 2 on, a picture of one colour from entry 1.
constexpr ColorEntry kMidGrey{128, 128, 128};

// Splits a TColor into its channels, so that the tests can name table entries by colour constants.
ColorEntry Entry(TColor c) { return ColorEntry{GetRValue(c), GetGValue(c), GetBValue(c)}; }

TEST(EncodeFrameBitmap, TableDepthAndCodeSizeFollowThePixelFormat) {
  const TPalette two = {test::Quad(255, 0, 0), test::Quad(0, 255, 0)};
  TPalette sixteen;
  // Entry 1 is (16, 1, 7) and entry 15 is (240, 15, 7). The constant 7 keeps even entry 0 apart
  // from the black that pads a short palette.
  for (int i = 0; i < 16; ++i) sixteen.push_back(test::Quad(uint8_t(i * 16), uint8_t(i), 7));
  const TPalette three = {test::Quad(1, 2, 3), test::Quad(4, 5, 6), test::Quad(7, 8, 9)};
  struct Case {
    const char* name;
    // A factory rather than a picture, because a unique_ptr cannot be copied out of the
    // initializer list that fills the vector. The lambdas hold the palettes by reference, so these
    // must be declared before the loop and outlive it.
    std::function<std::unique_ptr<TBitmap>()> picture;
    int32_t count;
    uint8_t depth;
    std::vector<ColorEntry> first_entries;
    ByteVec indices;  // empty: not compared (the picture was reduced)
  };
  const std::vector<Case> cases = {
      {"24 bits: reduced to 256 colours",
       [] { return test::ColorBitmap({{clRed, clBlue, clRed}}); }, 256, 8,
       {Entry(clRed), Entry(clBlue), kMidGrey}, {0, 1, 0}},
      {"32 bits: reduced as well",
       [] { return test::ColorBitmap({{clLime}}, TPixelFormat::pf32bit); }, 256, 8,
       {Entry(clLime), kMidGrey}, {0}},
      {"1 bit keeps its two colours",
       [&] { return test::IndexedBitmap(TPixelFormat::pf1bit, two, {{1, 0, 1}}); }, 2, 1,
       {Entry(clRed), Entry(clLime)}, {1, 0, 1}},
      {"4 bits keeps its sixteen colours",
       [&] { return test::IndexedBitmap(TPixelFormat::pf4bit, sixteen, {{15, 3}, {0, 9}}); }, 16, 4,
       {ColorEntry{0, 0, 7}, ColorEntry{16, 1, 7}}, {15, 3, 0, 9}},
      {"4 bits with a short palette: the rest black",
       [&] { return test::IndexedBitmap(TPixelFormat::pf4bit, three, {{2}}); }, 16, 4,
       {ColorEntry{1, 2, 3}, ColorEntry{4, 5, 6}, ColorEntry{7, 8, 9}, ColorEntry{0, 0, 0}}, {2}},
      {"8 bits keeps its palette and indices",
       [] { return test::IndexedBitmap(TPixelFormat::pf8bit, test::Ramp256(), {{200, 7}}); }, 256, 8,
       {ColorEntry{0, 255, 0}, ColorEntry{1, 254, 0}}, {200, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto picture = c.picture();
    TGIFImage doc;
    doc.AppendFrame(picture.get());
    TGIFFrame& frame = *doc.FrameAt(0);
    EncodeFrameBitmap(frame);
    const TGIFItem& item = *frame.Encoding();
    EXPECT_EQ(item.Colors.Count, c.count);
    EXPECT_EQ(item.ColorDepth, c.depth);
    // Only the leading entries are compared. For the short palette the fourth one is the first
    // black filler after the three given colours.
    for (size_t i = 0; i < c.first_entries.size(); ++i) EXPECT_EQ(item.Colors.Entries[i], c.first_entries[i]) << i;
    const ByteVec code = test::CodeStreamOf(frame);
    ASSERT_FALSE(code.empty());
    // The first byte of GIF image data is the LZW minimum code size, which the format does not
    // allow below 2. Depth 1 therefore gives 2, while depths 4 and 8 give themselves.
    EXPECT_EQ(code[0], c.depth == 1 ? 2 : c.depth);
    EXPECT_EQ(item.ImageSize, (GifSize{picture->Width(), picture->Height()}));
    EXPECT_FALSE(frame.Interlace());

    // Written and read back, the pixels are the indices encoded.
    TGIFImage back;
    // Going through a whole file checks the packing of pixels as well: the 4-bit rows {15, 3} and
    // {0, 9} must come back as one index per pixel, row by row.
    test::LoadBytes(back, test::Saved(doc));
    ASSERT_EQ(back.FrameCount(), 1);
    EXPECT_EQ(test::IndicesOf(*back.FrameAt(0)), c.indices);
  }
}

TEST(EncodeFrameBitmap, FirstFrameGivesTheGlobalTableLaterOnesCarryTheirOwn) {
  auto picture = test::IndexedBitmap(TPixelFormat::pf1bit, {test::Quad(9, 9, 9), test::Quad(200, 0, 0)}, {{0, 1}});
  TGIFImage doc;
  doc.AppendFrame(picture.get());
  doc.AppendFrame(picture.get());  // the very same colours
  // Encodes the frames without writing a file, so the choice of table can be read from the frames
  // and the shared header.
  PrepareFrames(doc);
  EXPECT_FALSE(doc.FrameAt(0)->OwnColorTable());
  // The second frame gets its own table even though its colours equal the global ones; tables are
  // not compared in order to share them.
  EXPECT_TRUE(doc.FrameAt(1)->OwnColorTable());
  const TGIFData& header = *doc.SharedHeader();
  EXPECT_EQ(header.GlobalTable, doc.FrameAt(0)->Encoding()->Colors);
  EXPECT_EQ(header.GlobalDepth, 1);
  const ByteVec written = test::Saved(doc);
  // Byte 10 is the packed field of the logical screen descriptor, after 6 bytes of signature and 2
  // each of width and height. Its top bit announces a global table, and size bits of 0 mean
  // 2^(0+1) = 2 entries.
  EXPECT_EQ(written[10], 0x80);  // a two-entry global table
}

TEST(EncodeFrameBitmap, DocumentReadWithAGlobalTableGivesNewFramesLocalTables) {
  const ByteVec file = test::GifBuilder()
                           .Header()
                           .Screen({.width = 1, .height = 1, .global_table = test::ColorTableDesc{{{1, 2, 3}, {4, 5, 6}}}})
                           .Image({.width = 1, .height = 1, .pixels = {1}})
                           .Trailer()
                           .Build();
  TGIFImage doc;
  test::LoadBytes(doc, file);
  // A copy, not a reference: the comparison at the end needs the table as it was before the new
  // frame was encoded.
  const ColorTable global = doc.SharedHeader()->GlobalTable;
  auto picture = test::SolidBitmap(2, 2, clRed);
  doc.AppendFrame(picture.get());
  PrepareFrames(doc);
  EXPECT_FALSE(doc.FrameAt(0)->OwnColorTable());
  // The position in the document does not decide alone: the global table is already taken by the
  // file that was read, so the new frame must not overwrite it, or the first frame would change
  // its colours.
  EXPECT_TRUE(doc.FrameAt(1)->OwnColorTable());
  EXPECT_EQ(doc.SharedHeader()->GlobalTable, global);
}

TEST(EncodeFrameBitmap, OffsetFrameWidensTheLogicalScreen) {
  auto picture = test::SolidBitmap(100, 50, clNavy);
  TGIFImage doc;
  doc.AppendFrame(picture.get());
  TGIFFrame& frame = *doc.FrameAt(0);
  // The offset has to be set before encoding, since that is when the screen grows. The right edge
  // is 20 + 100 = 120 and the bottom edge 30 + 50 = 80; the checks are lower bounds only.
  frame.SetOffset(TPoint{20, 30});
  EncodeFrameBitmap(frame);
  EXPECT_GE(doc.LogicalWidth(), 120);
  EXPECT_GE(doc.LogicalHeight(), 80);
}

TEST(EncodeFrameBitmap, KeyColourOnlyWhenItIsInTheTable) {
  struct Case {
    TColor key;
    bool transparent;
    uint8_t index;
  };
  // The picture has red most often, then blue: red is entry 0, blue entry 1.
  const Case cases[] = {{clBlue, true, 1}, {clRed, true, 0}, {clLime, false, 0}, {RGB(0, 0, 254), false, 0}};
  // The last case is one step away from blue in a single channel: a key must match an entry
  // exactly, and the nearest colour does not count.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    auto picture = test::ColorBitmap({{clRed, clRed, clBlue}});
    TGIFImage doc;
    doc.AppendFrame(picture.get());
    doc.FrameAt(0)->SetKeyColor(c.key);
    const ByteVec written = test::Saved(doc);
    // The file starts with a 6-byte header and a 7-byte screen descriptor, then the global table
    // of 256 entries of 3 bytes. The first extension is thus expected at 13 + 768 = 781.
    const size_t gce = 13 + 256 * 3;
    // 0x21 introduces an extension and 0xF9 marks a graphic control block. Both are asserted
    // because the offsets below mean nothing in another block.
    ASSERT_EQ(written[gce], 0x21);
    ASSERT_EQ(written[gce + 1], 0xF9);
    // Introducer, label and block size take three bytes, so the packed flags are at offset 3; bit
    // 0 says whether a transparent index is given.
    EXPECT_EQ((written[gce + 3] & 1) != 0, c.transparent);
    if (c.transparent) {
      // Two bytes of delay follow the flags, which puts the transparent index at offset 6. It has
      // a meaning only when the flag is set.
      EXPECT_EQ(written[gce + 6], c.index);
    }
  }
}

// A picture of many colours like a photo, w x h, with patches of near-white
// noise (each channel 248..255) in which some pixels are exactly white.
std::unique_ptr<TBitmap> PhotoWithWhite(int32_t w, int32_t h) {
  std::vector<std::vector<TColor>> rows(static_cast<size_t>(h), std::vector<TColor>(static_cast<size_t>(w)));
  // A fixed seed repeats the same number sequence in each run. The unsigned state wraps at 32 bits
  // and next() returns its top byte, 0 to 255; the first call gives 61.
  uint32_t seed = 7;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 24;
  };
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      TColor c;
      // The picture is split into 8 x 8 blocks, and each block whose column and row numbers add up
      // to a multiple of 3 holds the near-white noise.
      if ((x / 8 + y / 8) % 3 == 0) {
        // About one noise pixel in six is made white outright. The others can also reach 255 in
        // all three channels by chance, so white pixels cannot be counted from this branch alone.
        c = next() % 6 == 0 ? RGB(255, 255, 255) : RGB(248 + next() % 8, 248 + next() % 8, 248 + next() % 8);
      } else {
        // Blue is at most 199 + 6 = 205 here, so a pixel outside the noise is never the white key.
        // The casts keep the low eight bits: at x = 95 of 96, red can be 252 + 4, which becomes 0.
        c = RGB(uint8_t(x * 255 / w + next() % 5), uint8_t(y * 255 / h + next() % 5), uint8_t((x + y) % 200 + next() % 7));
      }
      rows[size_t(y)][size_t(x)] = c;
    }
  return test::ColorBitmap(rows);
}

TEST(EncodeFrameBitmap, TheKeyColourSurvivesTheReductionOfAPhoto) {
  // Far more than 2049 colours: the reduction loses low bits, and the white
  // pixels share their bucket with the near-white ones. Exactly the pixels
  // that were white become transparent; no other pixel does.
  struct Case {
    const char* name;
    std::unique_ptr<TBitmap> picture;
  };
  // A plain array builds its elements in place, which the move-only picture pointer needs; a
  // vector filled from an initializer list would have to copy it.
  Case cases[] = {{"photo", PhotoWithWhite(96, 64)},
                  // At most 256 colours come out exact, with the key's own entry.
                  {"drawing", test::ColorBitmap({{clWhite, clRed, clBlue}, {RGB(254, 255, 255), clWhite, clRed}})}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGIFImage doc;
    doc.AppendFrame(c.picture.get());
    doc.FrameAt(0)->SetKeyColor(clWhite);
    TGIFImage back;
    test::LoadBytes(back, test::Saved(doc));
    TGIFFrame& frame = *back.FrameAt(0);
    // The key read back is the colour of the transparent entry, so the reduction must have kept an
    // entry of exact white, not the average of a bucket.
    ASSERT_EQ(frame.KeyColor(), clWhite);
    const int32_t key = frame.TransparentIndex();
    ASSERT_GE(key, 0);
    const ByteVec indices = test::IndicesOf(frame);
    int transparent = 0;
    for (int32_t y = 0; y < c.picture->Height(); ++y)
      for (int32_t x = 0; x < c.picture->Width(); ++x) {
        // Whiteness is taken from the finished source picture, not from how it was generated, so
        // noise that happens to be white is expected to be transparent too.
        const bool white = c.picture->PixelColor(x, y) == clWhite;
        // Checks both directions: a white pixel with another index fails, and so does another
        // colour with the key index. Indices run row by row, so pixel (1, 1) of the 3-wide drawing
        // is index 1 * 3 + 1 = 4.
        ASSERT_EQ(indices[size_t(y * c.picture->Width() + x)] == key, white) << x << "," << y;
        transparent += white;
      }
    // Without a single white pixel the loop would prove little; the drawing has two.
    EXPECT_GT(transparent, 0);
  }
}

TEST(EncodeFrameBitmap, APictureTooLargeForAGifIsRefusedWithItsSize) {
  for (TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf8bit}) {
    auto picture = std::make_unique<TBitmap>();
    // 65536 is one more than the 16-bit size fields of a GIF can hold, and a height of 1 keeps the
    // bitmap small. The two formats cover both the reduced and the indexed picture.
    picture->Allocate(65536, 1, format);
    TGIFImage doc;
    doc.AppendFrame(picture.get());
    EXPECT_THAT([&] { test::Saved(doc); },
                ThrowsMessage<EInvalidGraphicOperation>(
                    StrEq("Picture too large for a GIF image: 65536x1 pixels (at most 65535x65535)")));
  }
}

TEST(EncodeFrameBitmap, GreyReductionForAGrayReducedFrame) {
  auto picture = test::ColorBitmap({{clRed, clWhite}});
  TGIFImage doc;
  doc.AppendFrame(picture.get());
  TGIFFrame& frame = *doc.FrameAt(0);
  // Must come before the encoding, which reads the flag to choose the grey table instead of a
  // colour reduction.
  frame.SetGrayReduced(true);
  EncodeFrameBitmap(frame);
  EXPECT_TRUE(frame.GrayReduced());
  const ColorTable& colors = frame.Encoding()->Colors;
  // In the grey table the index is the grey level itself. Pure red becomes 76, in line with the
  // usual weight of 0.299 for red: 0.299 * 255 = 76.2.
  EXPECT_EQ(colors.Entries[76], (ColorEntry{76, 76, 76}));
  EXPECT_EQ(colors.Entries[255], (ColorEntry{255, 255, 255}));
  TGIFImage back;
  test::LoadBytes(back, test::Saved(doc));
  EXPECT_THAT(test::IndicesOf(*back.FrameAt(0)), ElementsAre(76, 255));
}

TEST(PrepareFrames, FramesWithImageDataAreNeverEncodedAgain) {
  const ByteVec file = test::GifBuilder()
                           .Header()
                           .Screen({.width = 4, .height = 4, .global_table = test::ColorTableDesc{{{0, 0, 0}, {255, 255, 255}}}})
                           .Image({.width = 4, .height = 4, .interlace = true,
                                   .pixels = {0, 1, 0, 1, 1, 0, 1, 0, 0, 0, 1, 1, 1, 1, 0, 0}})
                           .Image({.width = 4, .height = 4, .interlace = true, .pixels = ByteVec(16, 1)})
                           .Trailer()
                           .Build();
  TGIFImage doc;
  test::LoadBytes(doc, file);
  ASSERT_EQ(doc.FrameCount(), 2);
  // Taken before anything is changed or saved, so that later comparisons show the same bytes being
  // passed on rather than an equivalent new encoding.
  const ByteVec stored = test::CodeStreamOf(*doc.FrameAt(0));
  // Drawing on a read frame's bitmap does not touch its image data.
  doc.FrameAt(0)->FrameBitmap()->Canvas().SetPixel(0, 0, clWhite);
  // A new picture drops the image data: that frame is encoded, not interlaced.
  auto picture = test::IndexedBitmap(TPixelFormat::pf1bit, {test::Quad(0, 0, 0), test::Quad(255, 255, 255)},
                                     {{1, 1}, {0, 0}});
  doc.FrameAt(1)->ReplacePicture(*picture);
  // Replacing the picture leaves the interlace flag of the old image data in place. It is cleared
  // only when the frame is encoded, as the checks after saving show.
  ASSERT_TRUE(doc.FrameAt(1)->Interlace());

  const ByteVec written = test::Saved(doc);
  EXPECT_EQ(test::CodeStreamOf(*doc.FrameAt(0)), stored);
  EXPECT_TRUE(doc.FrameAt(0)->Interlace());
  EXPECT_FALSE(doc.FrameAt(1)->Interlace());
  TGIFImage back;
  test::LoadBytes(back, written);
  ASSERT_EQ(back.FrameCount(), 2);
  EXPECT_EQ(test::CodeStreamOf(*back.FrameAt(0)), stored);
  EXPECT_TRUE(back.FrameAt(0)->Interlace());
  EXPECT_FALSE(back.FrameAt(1)->Interlace());
  EXPECT_THAT(test::IndicesOf(*back.FrameAt(1)), ElementsAre(1, 1, 0, 0));
}

TEST(PrepareFrames, AnEmptyCodeStreamIsReplacedByTheEncodedBitmap) {
  auto picture = test::SolidBitmap(3, 1, clRed);
  TGIFImage doc;
  doc.AppendFrame(picture.get());
  // The stream exists but holds no bytes, which is a different state from having no stream.
  // PrepareFrames must not take the mere pointer for image data.
  doc.FrameAt(0)->Encoding()->CodeStream = std::make_unique<TMemoryStream>();
  PrepareFrames(doc);
  EXPECT_TRUE(doc.FrameAt(0)->HasCodeStream());
}

TEST(EncodeFrameErrors, NoPictureToEncode) {
  TGIFImage doc;
  doc.AppendFrame();
  TGIFFrame& frame = *doc.FrameAt(0);
  EXPECT_THAT([&] { EncodeFrameBitmap(frame); },
              ThrowsMessage<EInvalidGraphicOperation>(StrEq("No GIF Data to write")));
  frame.NewBitmap();  // an empty bitmap is no picture either
  EXPECT_THAT([&] { EncodeFrameBitmap(frame); },
              ThrowsMessage<EInvalidGraphicOperation>(StrEq("No GIF Data to write")));
  // The same refusal has to pass through the document-wide call, not be skipped for the one frame
  // without a picture.
  EXPECT_THAT([&] { PrepareFrames(doc); },
              ThrowsMessage<EInvalidGraphicOperation>(StrEq("No GIF Data to write")));
}

// An 8-bit image of 4 x 2 with a 256-entry palette, to be broken one field at a time.
IndexedImage GoodImage() {
  IndexedImage image;
  image.Reset(4, 2, 8);
  const uint8_t pixels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Pixels are written through Row() so that the fill does not depend on the stride. The second
  // row receives 5 to 8.
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 4; ++x) image.Row(y)[x] = pixels[4 * y + x];
  image.palette = test::Ramp256();
  return image;
}

TEST(EncodeFrame, RefusesImagesItCannotReadWithinTheirMemory) {
  struct Case {
    const char* name;
    std::function<void(IndexedImage&)> damage;
    // The general message serves most cases; only those with a size beyond the GIF limit give
    // their own.
    std::string message = "GIF image encoding error";
  };
  // Each change alters one field and leaves the rest as Reset made it. A height of 3 claims a
  // third row where two were allocated, and a stride of 2 cannot hold four one-byte pixels. The
  // oversized images do not fit their memory either, so their message also shows that the size
  // limit is checked first.
  const std::vector<Case> cases = {
      {"24 bits per pixel", [](IndexedImage& i) { i.bits = 24; }},
      {"2 bits per pixel", [](IndexedImage& i) { i.bits = 2; }},
      {"rows cut short", [](IndexedImage& i) { i.rows.Shrink(i.Bytes() - 1); }},
      {"no rows at all", [](IndexedImage& i) { i.rows = PageBlock(); }},
      {"rows past the memory", [](IndexedImage& i) { i.height = 3; }},
      {"stride shorter than a row", [](IndexedImage& i) { i.stride = 2; }},
      {"negative height", [](IndexedImage& i) { i.height = -2; }},
      {"zero width", [](IndexedImage& i) { i.width = 0; }},
      {"zero height", [](IndexedImage& i) { i.height = 0; }},
      // A picture a GIF cannot describe is refused with its size.
      {"wider than a GIF can say", [](IndexedImage& i) { i.width = 70000; },
       "Picture too large for a GIF image: 70000x2 pixels (at most 65535x65535)"},
      {"huge height", [](IndexedImage& i) { i.height = 0x7FFFFFFF; },
       "Picture too large for a GIF image: 4x2147483647 pixels (at most 65535x65535)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh image for each case keeps one damage from hiding behind another.
    IndexedImage image = GoodImage();
    c.damage(image);
    TGIFImage doc;
    doc.AppendFrame();
    TGIFFrame& frame = *doc.FrameAt(0);
    EXPECT_THAT([&] { EncodeFrame(frame, image); }, ThrowsMessage<EInvalidGraphicOperation>(StrEq(c.message)));
    // A refused image must leave nothing half done: no colours, no code stream and no global
    // palette in the document.
    EXPECT_EQ(frame.Encoding()->Colors.Count, 0);
    EXPECT_FALSE(frame.HasCodeStream());
    EXPECT_EQ(doc.GlobalPaletteSize(), 0);
  }
}

TEST(EncodeFrame, APaletteShorterThanTheDepthGivesBlackEntries) {
  struct Case {
    const char* name;
    size_t palette_entries;
  };
  // The four-entry palette sits on the boundary: entry 3 is the last one it covers and entry 4 the
  // first black one.
  const Case cases[] = {{"full palette", 256}, {"four-entry palette", 4}, {"no palette", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IndexedImage image;
    image.Reset(3, 1, 8);
    image.Row(0)[0] = 3;
    image.Row(0)[1] = 0;
    image.Row(0)[2] = 2;
    // Kept in a variable because both iterators of the assign below must come from the same
    // vector.
    const TPalette ramp = test::Ramp256();
    image.palette.assign(ramp.begin(), ramp.begin() + std::ptrdiff_t(c.palette_entries));
    TGIFImage doc;
    doc.AppendFrame();
    TGIFFrame& frame = *doc.FrameAt(0);
    EncodeFrame(frame, image);
    const ColorTable& colors = frame.Encoding()->Colors;
    // The count follows the depth of 8 bits, not the palette length, so each possible index has an
    // entry.
    EXPECT_EQ(colors.Count, 256);
    EXPECT_EQ(colors.Entries[3], c.palette_entries > 3 ? (ColorEntry{3, 252, 1}) : (ColorEntry{0, 0, 0}));
    EXPECT_EQ(colors.Entries[4], c.palette_entries > 4 ? (ColorEntry{4, 251, 2}) : (ColorEntry{0, 0, 0}));
    EXPECT_EQ(frame.Encoding()->ImageSize, (GifSize{3, 1}));
    TGIFImage back;
    test::LoadBytes(back, test::Saved(doc));
    // Pixels keep their indices even where the entries are black; equal colours are not merged.
    EXPECT_THAT(test::IndicesOf(*back.FrameAt(0)), ElementsAre(3, 0, 2));
  }
}

TEST(EncodeFrameAbort, ACancelledEncodingResetsTheFrameAndPassesOn) {
  auto picture = test::SolidBitmap(8, 8, clTeal);
  TGIFImage doc;
  doc.AppendFrame(picture.get());
  TGIFFrame& frame = *doc.FrameAt(0);
  // Delay, key colour and offset get values other than those expected after the reset, so the
  // checks below can tell a reset from untouched fields.
  frame.SetDelay(300);
  frame.SetDisposal(DisposeNone);
  frame.SetKeyColor(clTeal);
  frame.SetOffset(TPoint{2, 3});
  // Throws at the very first stage reported, which cancels the encoding from inside the listener.
  doc.OnProgress = [](TPersistent*, TProgressStage stage, uint8_t, bool, const TRect&, const std::string&) {
    if (stage == TProgressStage::psStarting) throw EAbort();
  };
  TMemoryStream dest;
  EXPECT_THROW(doc.SaveToStream(dest), EAbort);
  // Nothing has been written, because the frames are encoded before the first byte goes to the
  // stream.
  EXPECT_EQ(dest.Size(), 0u);
  EXPECT_FALSE(frame.HasCodeStream());
  EXPECT_EQ(frame.Encoding()->Colors.Count, 0);
  EXPECT_EQ(frame.Delay(), 0);
  EXPECT_EQ(frame.Disposal(), 0);
  EXPECT_EQ(frame.KeyColor(), clNone);
  EXPECT_EQ(frame.Offset().x, 0);
  EXPECT_EQ(frame.Offset().y, 0);
  ASSERT_TRUE(frame.HasBitmap());  // the picture stays
  EXPECT_EQ(frame.Bitmap()->Width(), 8);

  // Nobody cancels the next time: the picture is encoded then.
  doc.OnProgress = nullptr;
  TGIFImage back;
  test::LoadBytes(back, test::Saved(doc));
  EXPECT_EQ(back.FrameCount(), 1);
}

TEST(EncodeFrameAbort, ProgressReachesTheDocumentsListener) {
  auto picture = test::SolidBitmap(4, 40, clTeal);
  TGIFImage doc;
  doc.AppendFrame(picture.get());
  std::vector<TProgressStage> stages;
  doc.OnProgress = [&](TPersistent* sender, TProgressStage stage, uint8_t, bool, const TRect&, const std::string&) {
    // The sender is the document, although the work is done for one of its frames.
    EXPECT_EQ(sender, &doc);
    stages.push_back(stage);
  };
  test::Saved(doc);
  // Asserted first because front() and back() on an empty vector are undefined. The stages between
  // start and end are left open.
  ASSERT_GE(stages.size(), 2u);
  EXPECT_EQ(stages.front(), TProgressStage::psStarting);
  EXPECT_EQ(stages.back(), TProgressStage::psEnding);
}

}  // namespace
}  // namespace fw
