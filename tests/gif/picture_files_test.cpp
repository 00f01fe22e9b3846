// Picture files moved into and out of a frame: the extension rule, each
// reader (BMP, JPEG, GIF first frame, icon, PNG), their errors, the rule that
// keeps a PNG's clear background clear, and saving one picture as GIF, JPEG,
// BMP or PNG.
#include "gif/picture_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
// jpeglib.h needs the standard types first; jerror.h after it.
#include <jpeglib.h>
#include <jerror.h>

#include <png.h>

#include <set>
#include <string>
#include <vector>

#include "gif/gif_image.h"
#include "gif/write_test_util.h"
#include "platform/bitmap.h"
#include "platform/dib.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/jpeg.h"
#include "platform/platform_test_util.h"
#include "support/gif_builder.h"
#include "support/png_builder.h"

// Fixtures name only the fields they need.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace fw {
namespace {

using test::ByteVec;
using ::testing::ElementsAre;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// A slash, a backslash and a colon all count as delimiters, and a dot before the last one belongs
// to a folder: "folder.d/noext" has no extension. A leading dot still counts, so ".bmp" is
// extension from end to end, and a final dot gives ".", not an empty string.
TEST(LowerExtension, FromTheLastDotAfterTheLastDelimiter) {
  const std::pair<const char*, const char*> cases[] = {
      {"Photo.JPG", ".jpg"},
      {"photo.jpe", ".jpe"},
      {"/home/me/a.B.GiF", ".gif"},
      {"C:\\pics\\Icon.ICO", ".ico"},
      {"noext", ""},
      {"folder.d/noext", ""},
      {"folder.d\\noext", ""},
      {"c.d:name", ""},
      {".bmp", ".bmp"},
      {"trailing.", "."},
      {"", ""},
      {"Bild.\xC3\x84Jpg", ".\xC3\x84jpg"},  // only A..Z are lowered
  };
  for (const auto& [name, ext] : cases) EXPECT_EQ(LowerExtension(name), ext) << name;
}

// ---- fixtures written in the test ---------------------------------------------------

TPalette Sixteen() {
  // 15 * 17 is 255, so the first component climbs from 0 to 255 in sixteen even steps while the
  // second falls by the same steps. No two entries are equal, so a wrong index shows up as a wrong
  // colour.
  TPalette p;
  for (int i = 0; i < 16; ++i) p.push_back(test::Quad(uint8_t(i * 17), uint8_t(255 - i * 17), uint8_t(i)));
  return p;
}

// An icon file of one 2 x 2 image of 32 bits: the top-left pixel fully
// transparent, the others red, lime and blue.
ByteVec IconFile() {
  ByteVec file = {0, 0, 1, 0, 1, 0};  // reserved, type 1 (icon), one image
  BitmapInfoHeader bih;
  bih.biWidth = 2;
  // An icon's header counts both bitmaps stacked on each other, hence 4 for a picture 2 pixels
  // high.
  bih.biHeight = 4;  // colour rows and mask rows
  bih.biBitCount = 32;
  ByteVec image(kBmpInfoHeaderSize);
  EncodeInfoHeader(bih, image.data());
  // Bottom-up rows, blue, green, red, alpha: bottom row lime, blue; top row
  // (transparent), red.
  test::Append(image, ByteVec{0, 255, 0, 255, 255, 0, 0, 255});
  // The first four zeros are the top-left pixel with alpha 0; the next four are red in blue,
  // green, red, alpha order.
  test::Append(image, ByteVec{0, 0, 0, 0, 0, 0, 255, 255});
  // The mask has one bit per pixel and pads a row to four bytes. The second group is the top row,
  // and 0x80 sets its leftmost bit, so the mask marks the same pixel as the alpha of 0 does.
  test::Append(image, ByteVec{0, 0, 0, 0, 0x80, 0, 0, 0});  // AND mask, bottom-up
  // With the 40-byte header this is 40 + 8 + 8 + 8 = 64 bytes; the directory entry below must
  // carry the exact number.
  const uint32_t size = uint32_t(image.size());
  // The directory entry gives the visible size, 2 x 2, unlike the doubled height in the bitmap
  // header; then come one plane and 32 bits.
  test::Append(file, ByteVec{2, 2, 0, 0, 1, 0, 32, 0});
  // The image starts at offset 22: 6 bytes of file header plus this 16-byte entry. Two bytes of
  // the size are enough for 64.
  test::Append(file, ByteVec{uint8_t(size), uint8_t(size >> 8), 0, 0, 22, 0, 0, 0});
  test::Append(file, image);
  return file;
}

void WriteBytes(const std::string& path, const ByteVec& bytes) { WriteFileAtomic(path, bytes); }

// GoogleTest builds a new fixture object for each test, so each has its own folder and file names
// may repeat between tests. The check of the folder's listing at the end of EmptyPictureIsNotSaved
// relies on that.
class PictureFiles : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.Path(name); }
  test::TempDir dir_;
};

TEST_F(PictureFiles, SixteenColourBmpKeepsItsPalette) {
  // Three pixels of four bits do not fill whole bytes, so the row length and its padding are
  // exercised along with the indices.
  auto bmp = test::IndexedBitmap(TPixelFormat::pf4bit, Sixteen(), {{1, 15, 7}, {0, 2, 3}});
  bmp->SaveToFile(Path("pic.BMP"));
  TGIFImage doc;
  doc.AppendFrame();
  TGIFFrame& frame = *doc.FrameAt(0);
  // These three settings are given before loading, with values a new picture could not bring along
  // by chance, so that the checks at the end can tell "kept" from "reset".
  frame.SetDelay(70);
  frame.SetDisposal(DisposeToBackground);
  frame.SetKeyColor(clBlue);
  LoadPictureIntoFrame(Path("pic.BMP"), frame);
  EXPECT_EQ(frame.FrameWidth(), 3);
  EXPECT_EQ(frame.FrameHeight(), 2);
  EXPECT_EQ(frame.PaletteSize(), 16);
  // The indices come back top row first, though an ordinary BMP stores its bottom row first.
  // Comparing indices, not colours, also shows that the palette was not reordered.
  EXPECT_THAT(test::IndicesOf(frame), ElementsAre(1, 15, 7, 0, 2, 3));
  // The frame's own settings stay.
  EXPECT_EQ(frame.Delay(), 70);
  EXPECT_EQ(frame.Disposal(), DisposeToBackground);
  EXPECT_EQ(frame.KeyColor(), clBlue);
}

TEST_F(PictureFiles, TrueColourBmpHasNoPalette) {
  auto bmp = test::ColorBitmap({{clRed, clLime}, {clBlue, clWhite}});
  bmp->SaveToFile(Path("true.bmp"));
  TBitmap picture;
  LoadPictureFile(Path("true.bmp"), picture);
  EXPECT_EQ(picture.PixelFormat(), TPixelFormat::pf24bit);
  // The bottom-right pixel tells the rows apart: if they were flipped, lime would be found here.
  EXPECT_EQ(picture.PixelColor(1, 1), clWhite);
  TGIFImage doc;
  doc.AppendFrame();
  LoadPictureIntoFrame(Path("true.bmp"), *doc.FrameAt(0));
  // A palette size of 0 is how a frame reports a picture without a colour table of its own pixels.
  EXPECT_EQ(doc.FrameAt(0)->PaletteSize(), 0);
}

TEST_F(PictureFiles, JpegIsDecodedTo24BitsWhateverTheExtensionsCase) {
  // A solid picture loses almost nothing in JPEG coding, so a tolerance of 3 levels per channel is
  // enough at quality 100.
  auto solid = test::SolidBitmap(16, 8, RGB(200, 40, 90));
  // Both an upper-case extension and the long form must reach the JPEG reader. The form ".jpe"
  // does not; ReaderErrorsLeaveThePictureAsItWas expects it to be refused.
  for (const char* name : {"Photo.JPG", "photo.jpeg"}) {
    SCOPED_TRACE(name);
    WriteJpegFile(Path(name), *solid, 100);
    TBitmap picture;
    LoadPictureFile(Path(name), picture);
    EXPECT_EQ(picture.PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(picture.Width(), 16);
    EXPECT_EQ(picture.Height(), 8);
    const TColor c = picture.PixelColor(5, 5);
    EXPECT_NEAR(GetRValue(c), 200, 3);
    EXPECT_NEAR(GetGValue(c), 40, 3);
    EXPECT_NEAR(GetBValue(c), 90, 3);
  }
}

TEST_F(PictureFiles, GifGivesItsFirstFrameWithTheTransparencyMark) {
  // Index 1, lime, is the transparent one in the first control block. The second image is blue
  // throughout, so red at (0, 0) proves that the picture is the first frame and not the last.
  const ByteVec gif = test::GifBuilder()
                          .Header()
                          .Screen({.width = 3, .height = 1,
                                   .global_table = test::ColorTableDesc{{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}}})
                          .GraphicControl(10, 0, 1)
                          .Image({.width = 3, .height = 1, .pixels = {0, 1, 2}})
                          .GraphicControl(10)
                          .Image({.width = 3, .height = 1, .pixels = {2, 2, 2}})
                          .Trailer()
                          .Build();
  WriteBytes(Path("anim.gif"), gif);
  TBitmap picture;
  LoadPictureFile(Path("anim.gif"), picture);
  ASSERT_EQ(picture.Width(), 3);
  EXPECT_EQ(picture.PixelColor(0, 0), clRed);
  EXPECT_EQ(picture.PixelColor(1, 0), clLime);
  EXPECT_EQ(picture.PixelColor(2, 0), clBlue);
  // The lime pixel keeps its colour in the bitmap; transparency is carried beside it, as a flag
  // and a colour.
  EXPECT_TRUE(picture.Transparent());
  EXPECT_EQ(picture.TransparentColor(), clLime);

  // The mark does not become the frame's transparent colour.
  TGIFImage doc;
  doc.AppendFrame();
  LoadPictureIntoFrame(Path("anim.gif"), *doc.FrameAt(0));
  EXPECT_EQ(doc.FrameAt(0)->KeyColor(), clNone);
  EXPECT_EQ(doc.FrameAt(0)->FrameBitmap()->PixelColor(2, 0), clBlue);
}

TEST_F(PictureFiles, IconIsDrawnOntoABitmapOfItsSize) {
  WriteBytes(Path("x.ico"), IconFile());
  TBitmap picture;
  LoadPictureFile(Path("x.ico"), picture);
  ASSERT_EQ(picture.Width(), 2);
  ASSERT_EQ(picture.Height(), 2);
  EXPECT_EQ(picture.PixelColor(0, 0), clWhite);  // transparent: the bitmap's own white
  EXPECT_EQ(picture.PixelColor(1, 0), clRed);
  // The bottom row was stored first in the file, so lime and blue at y = 1 show that the rows were
  // turned the right way up.
  EXPECT_EQ(picture.PixelColor(0, 1), clLime);
  EXPECT_EQ(picture.PixelColor(1, 1), clBlue);
}

TEST_F(PictureFiles, ReaderErrorsLeaveThePictureAsItWas) {
  // The first two characters, 'n' and 'o', are 0x6e and 0x6f, the bytes quoted in the expected
  // JPEG message.
  test::WriteText(Path("bad.jpg"), "not a JPEG file");
  // The BM signature is right here, so the file has to be refused for what follows it.
  test::WriteText(Path("bad.bmp"), "BM not a bitmap");
  test::WriteText(Path("bad.ico"), "not an icon");
  test::WriteText(Path("zeros.png"), std::string(4096, '\0'));
  // Six bytes are enough for a complete header, so the unknown version is what fails, not the
  // length.
  test::WriteText(Path("bad.gif"), "GIF90a");
  test::WriteText(Path("photo.jpe"), "any");
  // The eight signature bytes are correct and the text after them is no chunk, so this fails later
  // than the file of zeros does.
  test::WriteText(Path("bad.png"), "\x89PNG\r\n\x1A\n but no chunks");
  struct Case {
    std::string name;
    std::string message;
  };
  // The JPEG error number comes from libjpeg's own header, so the expected text follows the
  // library the test is built with. The three missing files must give the same wording whichever
  // reader their extension selects.
  const std::vector<Case> cases = {
      {"bad.jpg", "JPEG error #" + std::to_string(JERR_NO_SOI) + ": Not a JPEG file: starts with 0x6e 0x6f"},
      {"bad.bmp", "Bitmap image is not valid"},
      {"bad.ico", "Icon image is not valid"},
      {"zeros.png", "PNG image is not valid"},
      {"bad.gif", "Unknown GIF version"},
      {"bad.png", "PNG image is not valid"},
      {"missing.png", "Cannot open file " + Path("missing.png") + ": No such file or directory"},
      {"missing.bmp", "Cannot open file " + Path("missing.bmp") + ": No such file or directory"},
      {"missing.gif", "Cannot open file " + Path("missing.gif") + ": No such file or directory"},
      {"photo.jpe", "Unknown picture file extension (.jpe)"},
      {"noext", "Unknown picture file extension ()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh teal frame for each case keeps one failed load from hiding the damage of another.
    auto before = test::SolidBitmap(2, 2, clTeal);
    TGIFImage doc;
    doc.AppendFrame(before.get());
    TGIFFrame& frame = *doc.FrameAt(0);
    // The exception is caught by its base class and compared by its whole message, because the
    // readers raise different types. The one type that is pinned down is that of an unknown
    // extension, after the loop.
    EXPECT_THAT([&] { LoadPictureIntoFrame(Path(c.name), frame); }, ThrowsMessage<Exception>(StrEq(c.message)));
    EXPECT_EQ(frame.FrameWidth(), 2);
    EXPECT_EQ(frame.FrameBitmap()->PixelColor(1, 1), clTeal);
  }
  EXPECT_THROW(LoadPictureFile(Path("photo.jpe"), *test::SolidBitmap(1, 1, clRed)), EInvalidGraphic);
}

// ---- PNG pictures ------------------------------------------------------------------

// An 8-bit RGBA file of top-down rows; each pixel a colour and an alpha.
struct Px {
  TColor colour;
  uint8_t alpha;
};
// The rows must not be empty and must have equal lengths: the width is taken from the first row
// alone, and the samples are simply appended one after another.
ByteVec RgbaPng(const std::vector<std::vector<Px>>& rows) {
  test::PngDesc d;
  d.height = uint32_t(rows.size());
  d.width = uint32_t(rows[0].size());
  d.color_type = PNG_COLOR_TYPE_RGB_ALPHA;
  for (const auto& row : rows)
    for (const Px& p : row) d.samples.insert(d.samples.end(), {GetRValue(p.colour), GetGValue(p.colour), GetBValue(p.colour), p.alpha});
  return test::BuildPng(d);
}

// Gives the alpha and colours straight from the PNG decoder, as the reference the keyed pictures
// are compared with. Its pixels are in blue, green, red, alpha order.
RgbaPicture Decoded(const ByteVec& file) {
  RgbaPicture rgba;
  DecodePng(file.data(), file.size(), rgba);
  return rgba;
}

TEST_F(PictureFiles, OpaquePngIsATrueColourPictureWhateverTheExtensionsCase) {
  // Alpha 128 and above counts as opaque: the colour is taken as it is.
  const std::vector<std::vector<Px>> rows = {{{clRed, 255}, {clLime, 128}, {RGB(1, 2, 3), 200}},
                                             {{clBlue, 255}, {clWhite, 255}, {clBlack, 255}}};
  WriteBytes(Path("Photo.PNG"), RgbaPng(rows));
  TBitmap picture;
  // The result is the key colour chosen for clear pixels; clNone says that there were none and
  // that the picture stays a 24-bit one.
  EXPECT_EQ(LoadPictureFile(Path("Photo.PNG"), picture), clNone);
  EXPECT_EQ(picture.PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_FALSE(picture.Transparent());
  ASSERT_EQ(picture.Width(), 3);
  ASSERT_EQ(picture.Height(), 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(picture.PixelColor(x, y), rows[size_t(y)][size_t(x)].colour);

  // The frame's own transparent colour stays, as with every other opaque picture.
  TGIFImage doc;
  doc.AppendFrame();
  // Set before loading, so that a load which cleared or replaced the key would be noticed.
  doc.FrameAt(0)->SetKeyColor(clBlue);
  LoadPictureIntoFrame(Path("Photo.PNG"), *doc.FrameAt(0));
  EXPECT_EQ(doc.FrameAt(0)->KeyColor(), clBlue);
  EXPECT_EQ(doc.FrameAt(0)->PaletteSize(), 0);
}

// Every pixel of the keyed picture: the key exactly where the PNG is
// transparent (alpha below 128), an opaque colour elsewhere that is never
// the key; with `exact`, the PNG's own colour.
void ExpectKeyedLike(TBitmap& picture, TColor key, const RgbaPicture& rgba, bool exact) {
  // A failed ASSERT leaves this helper but not the test that called it, so the caller's own checks
  // still run afterwards.
  ASSERT_EQ(picture.Width(), rgba.width);
  ASSERT_EQ(picture.Height(), rgba.height);
  // A keyed picture is palette-based even when it has few colours, since the key has to be one of
  // its palette entries.
  EXPECT_EQ(picture.PixelFormat(), TPixelFormat::pf8bit);
  EXPECT_TRUE(picture.Transparent());
  EXPECT_EQ(picture.TransparentColor(), key);
  for (int y = 0; y < rgba.height; ++y) {
    for (int x = 0; x < rgba.width; ++x) {
      const uint8_t* p = rgba.Pixel(x, y);
      const TColor got = picture.PixelColor(x, y);
      if (p[3] < 128) {
        ASSERT_EQ(got, key) << x << "," << y;
      } else {
        // An opaque pixel that shared the key would turn clear as soon as the picture is shown or
        // written, so this holds even when the colours were reduced and `exact` is false.
        ASSERT_NE(got, key) << x << "," << y;
        if (exact) {
          ASSERT_EQ(got, RGB(p[2], p[1], p[0])) << x << "," << y;
        }
      }
    }
  }
}

TEST_F(PictureFiles, TransparentPngIsKeyedWithAColourThePictureDoesNotUse) {
  // A 24 x 20 picture of 480 colours, its left quarter clear.
  std::vector<std::vector<Px>> many(20, std::vector<Px>(24));
  // 23 * 10 and 19 * 12 stay below 256, so red and green alone make each pixel's colour unique.
  // With columns 0 to 5 clear, 18 * 20 = 360 opaque colours remain, more than fit beside a key in
  // 256 entries.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 24; ++x)
      many[size_t(y)][size_t(x)] = {RGB(uint8_t(x * 10), uint8_t(y * 12), uint8_t(x * y)), uint8_t(x < 6 ? 0 : 255)};
  // Fuchsia and its nearest neighbours taken by opaque pixels.
  std::vector<std::vector<Px>> fuchsia_used = {{{clFuchsia, 255}, {RGB(255, 1, 255), 255}, {clRed, 0}}};
  // `palette_size` counts the key as well. `exact` is false where the colours have to be reduced
  // and the PNG's own ones cannot all survive.
  struct Case {
    const char* name;
    std::vector<std::vector<Px>> rows;
    TColor key;  // clNone: any colour the picture does not use
    int palette_size;
    bool exact;
  };
  // In the first case lime at alpha 127 is clear and blue at 128 is opaque, so blue, red and the
  // key make 3 entries. In the second, fuchsia and the colour with green 1 are taken, and the key
  // moves on to green 2. With nothing opaque the palette holds just the key.
  const Case kCases[] = {
      {"sprite on a clear background",
       {{{clRed, 0}, {clLime, 127}, {clRed, 0}}, {{clBlue, 128}, {clRed, 255}, {clYellow, 0}}},
       clFuchsia, 3, true},
      {"fuchsia in the picture", fuchsia_used, RGB(255, 2, 255), 3, true},
      {"nothing opaque", {{{clRed, 0}, {clBlue, 10}}}, clFuchsia, 1, true},
      {"more than 255 colours", many, clNone, 256, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const ByteVec file = RgbaPng(c.rows);
    WriteBytes(Path("sprite.png"), file);
    TBitmap picture;
    const TColor key = LoadPictureFile(Path("sprite.png"), picture);
    // For the reduced picture the exact key is left open; the checks below still demand that it is
    // unused by opaque pixels.
    if (c.key != clNone) {
      EXPECT_EQ(key, c.key);
    }
    EXPECT_EQ(int(picture.GetPalette().size()), c.palette_size);
    ExpectKeyedLike(picture, key, Decoded(file), c.exact);
    // The key is no colour of the palette but its own last entry.
    const TPalette palette = picture.GetPalette();
    // Comparing i + 1 with the size skips the last entry, the key itself, and does not wrap around
    // for an empty palette as size() - 1 would.
    for (size_t i = 0; i + 1 < palette.size(); ++i)
      EXPECT_NE(RGB(palette[i].red, palette[i].green, palette[i].blue), key) << i;
  }
}

TEST_F(PictureFiles, TransparentPngFrameIsWrittenClearWhereThePngWasClear) {
  // Both palette paths: few colours kept exactly, many reduced.
  std::vector<std::vector<Px>> sprite = {{{clWhite, 0}, {clRed, 255}, {clWhite, 0}},
                                         {{clRed, 255}, {clFuchsia, 255}, {clRed, 255}},
                                         {{clWhite, 0}, {clRed, 255}, {clWhite, 3}}};
  // Each row of 20 has four pixels with (x + y) % 5 equal to 0, which leaves 16 * 16 = 256 opaque
  // pixels. Their colours all differ, one more than the 255 entries left beside the key, so this
  // picture just crosses into colour reduction.
  std::vector<std::vector<Px>> photo(16, std::vector<Px>(20));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 20; ++x)
      photo[size_t(y)][size_t(x)] = {RGB(uint8_t(x * 13), uint8_t(y * 17), uint8_t(x + y)), uint8_t((x + y) % 5 ? 255 : 0)};
  for (const auto* rows : {&sprite, &photo}) {
    const ByteVec file = RgbaPng(*rows);
    WriteBytes(Path("sprite.png"), file);
    // Decoded separately from the same bytes, so which pixels should be clear does not depend on
    // the code that keys the picture.
    const RgbaPicture rgba = Decoded(file);

    TGIFImage doc;
    doc.AppendFrame();
    TGIFFrame& frame = *doc.FrameAt(0);
    frame.SetKeyColor(clBlue);  // replaced by the picture's key
    frame.SetDelay(40);
    LoadPictureIntoFrame(Path("sprite.png"), frame);
    ASSERT_TRUE(frame.FrameBitmap()->Transparent());
    const TColor key = frame.FrameBitmap()->TransparentColor();
    // The key travels from the loaded bitmap to the frame; without that the writer would have no
    // transparent index to write.
    EXPECT_EQ(frame.KeyColor(), key);
    EXPECT_EQ(frame.Delay(), 40);
    doc.SaveToFile(Path("sprite.gif"));

    // The document is read back from disk, so the checks below concern what the GIF file says and
    // not what the first document still holds in memory.
    TGIFImage reread;
    reread.LoadFromFile(Path("sprite.gif"));
    TGIFFrame& written = *reread.FrameAt(0);
    EXPECT_EQ(written.KeyColor(), key);
    // The transparent index is the key's, and only clear pixels have it.
    const ByteVec indices = test::IndicesOf(written);
    // Indices are sorted by the alpha of their PNG pixel. A clear pixel must have one single
    // index, and that index must not turn up in the opaque set, or parts of the sprite would
    // vanish.
    std::set<uint8_t> clear_indices, opaque_indices;
    for (int y = 0; y < rgba.height; ++y)
      for (int x = 0; x < rgba.width; ++x)
        (rgba.Pixel(x, y)[3] < 128 ? clear_indices : opaque_indices).insert(indices[size_t(y * rgba.width + x)]);
    ASSERT_EQ(clear_indices.size(), 1u);
    EXPECT_EQ(opaque_indices.count(*clear_indices.begin()), 0u);
    // The transparent index must also lead to the key's exact colour in the written table, since a
    // reader finds the frame's key through that entry.
    EXPECT_EQ(EntryToColor(written.Encoding()->Colors.Entries[*clear_indices.begin()]), key);
  }
}

TEST_F(PictureFiles, PngIsSavedWithItsClearPixelsAndReadBack) {
  const std::vector<std::vector<Px>> rows = {{{clWhite, 0}, {clRed, 255}}, {{clLime, 255}, {clWhite, 0}}};
  WriteBytes(Path("in.png"), RgbaPng(rows));
  TBitmap picture;
  LoadPictureFile(Path("in.png"), picture);
  SavePictureFile(picture, Path("out.png"), PictureFileKind::Png);
  RgbaPicture out;
  ReadPngFile(Path("out.png"), out);
  ASSERT_EQ(out.width, 2);
  // Alpha comes back as 0 or 255, listed row by row: i % 2 is the column and i / 2 the row.
  const uint8_t expected_alpha[] = {0, 255, 255, 0};
  for (int i = 0; i < 4; ++i) {
    const uint8_t* p = out.Pixel(i % 2, i / 2);
    EXPECT_EQ(p[3], expected_alpha[i]) << i;
    // The colour stored under a clear pixel is not part of the promise, so it is compared for
    // opaque pixels alone.
    if (p[3]) {
      EXPECT_EQ(RGB(p[2], p[1], p[0]), rows[size_t(i / 2)][size_t(i % 2)].colour) << i;
    }
  }
  // An opaque picture gives an opaque file.
  SavePictureFile(*test::ColorBitmap({{clRed, clBlue}}), Path("plain.png"), PictureFileKind::Png);
  // `out` still holds the 2 x 2 picture. The eight expected bytes, red then blue as blue, green,
  // red, alpha, also show that reading replaces the old pixels instead of adding to them.
  ReadPngFile(Path("plain.png"), out);
  EXPECT_EQ(out.bgra, (std::vector<uint8_t>{0, 0, 255, 255, 255, 0, 0, 255}));
}

// ---- saving one picture -------------------------------------------------------------

TEST_F(PictureFiles, SavedAsGifJpegAndBmp) {
  // White sits only at the bottom left and blue only in the right column, so a picture flipped
  // either way fails the pixel checks below.
  auto picture = test::ColorBitmap({{clRed, clRed, clBlue}, {clWhite, clRed, clBlue}});
  EXPECT_STREQ(PictureFileSuffix(PictureFileKind::Gif), ".gif");
  EXPECT_STREQ(PictureFileSuffix(PictureFileKind::Jpeg), ".jpg");
  EXPECT_STREQ(PictureFileSuffix(PictureFileKind::Bmp), ".bmp");
  EXPECT_STREQ(PictureFileSuffix(PictureFileKind::Png), ".png");

  SavePictureFile(*picture, Path("pic.gif"), PictureFileKind::Gif);
  TGIFImage gif;
  gif.LoadFromFile(Path("pic.gif"));
  ASSERT_EQ(gif.FrameCount(), 1);
  EXPECT_EQ(gif.FrameAt(0)->KeyColor(), clNone);  // the picture is not marked transparent
  EXPECT_EQ(gif.FrameAt(0)->FrameBitmap()->PixelColor(0, 1), clWhite);
  EXPECT_EQ(gif.FrameAt(0)->FrameBitmap()->PixelColor(2, 0), clBlue);

  SavePictureFile(*picture, Path("pic.bmp"), PictureFileKind::Bmp);
  TBitmap bmp;
  bmp.LoadFromFile(Path("pic.bmp"));
  EXPECT_EQ(bmp.PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ(bmp.PixelColor(0, 1), clWhite);

  // The JPEG part uses a solid picture because the hard colour edges of the one above would not
  // come back within 3 levels.
  auto smooth = test::SolidBitmap(16, 16, RGB(30, 160, 220));
  SavePictureFile(*smooth, Path("pic.jpg"), PictureFileKind::Jpeg);
  TBitmap jpeg;
  ReadJpegFile(Path("pic.jpg"), jpeg);
  EXPECT_NEAR(GetBValue(jpeg.PixelColor(8, 8)), 220, 3);
}

TEST_F(PictureFiles, DeclaredSizeComesFromTheHeaderAndIsNoMoreThanTheReaderTakes) {
  // Pictures of each kind a header tells, written here; what the header
  // declares must be their size, at no more bytes than the reader's picture.
  test::IndexedBitmap(TPixelFormat::pf4bit, Sixteen(), {{1, 15, 7}, {0, 2, 3}})->SaveToFile(Path("four.bmp"));
  TPalette grey;
  for (int i = 0; i < 256; ++i) grey.push_back(test::Quad(uint8_t(i), uint8_t(i), uint8_t(i)));
  test::IndexedBitmap(TPixelFormat::pf8bit, grey, {{1, 2, 3, 4, 5}})->SaveToFile(Path("eight.bmp"));
  auto colour = test::ColorBitmap({{clRed, clLime, clBlue}, {clWhite, clRed, clBlue}});
  colour->SaveToFile(Path("true.bmp"));
  // The same file stored top down: a negative height.
  ByteVec top_down = ReadWholeFile(Path("true.bmp"));
  // Byte 22 is the height: 14 bytes of file header, then 8 bytes into the info header. The cast
  // turns -2 into the two's complement bits the file stores.
  PutLE32(top_down.data() + 22, uint32_t(-2));
  WriteBytes(Path("top-down.bmp"), top_down);
  WriteJpegFile(Path("photo.jpg"), *test::SolidBitmap(17, 9, RGB(200, 40, 90)), 90);
  // An application segment of 60 KB before the frame header, as an Exif
  // thumbnail puts there.
  ByteVec exif = ReadWholeFile(Path("photo.jpg"));
  // 0xEA62 is 60002, the segment length, which includes its own two bytes but not the two marker
  // bytes. Hence the resize to 60002 + 2.
  ByteVec app1 = {0xFF, 0xE1, 0xEA, 0x62};
  app1.resize(60002 + 2, 0x45);
  // The segment goes right after the two-byte start marker, so a header scan has to skip 60 KB
  // before it meets the frame header.
  exif.insert(exif.begin() + 2, app1.begin(), app1.end());
  WriteBytes(Path("exif.JPEG"), exif);
  SavePictureFile(*colour, Path("opaque.png"), PictureFileKind::Png);
  auto clear = test::ColorBitmap({{clRed, clFuchsia}, {clFuchsia, clBlue}});
  clear->SetTransparentColor(clFuchsia);
  clear->SetTransparent(true);
  SavePictureFile(*clear, Path("clear.png"), PictureFileKind::Png);

  for (const char* name : {"four.bmp", "eight.bmp", "true.bmp", "top-down.bmp", "photo.jpg", "exif.JPEG",
                           "opaque.png", "clear.png"}) {
    SCOPED_TRACE(name);
    TBitmap picture;
    // The full reader supplies the reference: the declared size must match its picture, also for
    // the negative height, which has to be reported as 2.
    LoadPictureFile(Path(name), picture);
    const DeclaredPicture declared = DeclaredPictureOf(Path(name));
    EXPECT_TRUE(declared.readable);
    EXPECT_EQ(declared.width, uint64_t(picture.Width()));
    EXPECT_EQ(declared.height, uint64_t(picture.Height()));
    EXPECT_GT(declared.bits, 0);
    // The declared bytes may be fewer than the loaded picture takes but not more, so a limit based
    // on them does not refuse a picture that would have fitted.
    EXPECT_LE(declared.Bytes(), PictureBytes(uint64_t(picture.Width()), uint64_t(picture.Height()),
                                             picture.BitsPerPixel()));
  }

  // Nothing is known of a GIF, an icon, a header cut short or another kind
  // of file under the name; a file that cannot be opened says so.
  const ByteVec gif = test::GifBuilder()
                          .Header()
                          .Screen(test::ScreenOf(2, 2, test::ColorTableDesc{test::kFourColors}))
                          .Image(test::ImageOf(2, 2, {0, 1, 2, 3}))
                          .Trailer()
                          .Build();
  WriteBytes(Path("pic.gif"), gif);
  WriteBytes(Path("icon.ico"), IconFile());
  ByteVec cut = ReadWholeFile(Path("true.bmp"));
  // Twenty bytes end inside the width field, which occupies bytes 18 to 21.
  cut.resize(20);
  WriteBytes(Path("cut.bmp"), cut);
  // The name selects the PNG rules while the content is a GIF, so the signature cannot match.
  WriteBytes(Path("gif.png"), gif);
  ByteVec no_frame = ReadWholeFile(Path("photo.jpg"));
  // The first 64 bytes stop before the frame header, the segment that carries the size.
  no_frame.resize(4 + 60);
  WriteBytes(Path("no-frame.jpg"), no_frame);
  for (const char* name : {"pic.gif", "icon.ico", "cut.bmp", "gif.png", "no-frame.jpg"}) {
    SCOPED_TRACE(name);
    const DeclaredPicture declared = DeclaredPictureOf(Path(name));
    // "Opened, but nothing known" and "could not be opened" are separate answers: `readable` stays
    // true here, with 0 bits and 0 bytes.
    EXPECT_TRUE(declared.readable);
    EXPECT_EQ(declared.bits, 0);
    EXPECT_EQ(declared.Bytes(), 0u);
  }
  EXPECT_FALSE(DeclaredPictureOf(Path("missing.bmp")).readable);
}

TEST_F(PictureFiles, TransparentPictureSavedAsGifKeepsItsColour) {
  // Counterpart of the key colour check in SavedAsGifJpegAndBmp: there an unmarked picture gives
  // clNone, here the marked colour has to come back from the file.
  auto picture = test::ColorBitmap({{clRed, clLime}});
  picture->SetTransparentColor(clLime);
  picture->SetTransparent(true);
  SavePictureFile(*picture, Path("t.gif"), PictureFileKind::Gif);
  TGIFImage gif;
  gif.LoadFromFile(Path("t.gif"));
  EXPECT_EQ(gif.FrameAt(0)->KeyColor(), clLime);
}

TEST_F(PictureFiles, EmptyPictureIsNotSaved) {
  TBitmap empty;
  // An older file of the same name stands in the way, so a writer that opened its target before
  // checking the picture would destroy it.
  test::WriteText(Path("keep.gif"), "old");
  EXPECT_THAT([&] { SavePictureFile(empty, Path("keep.gif"), PictureFileKind::Gif); },
              ThrowsMessage<EInvalidGraphicOperation>(StrEq("No GIF Data to write")));
  EXPECT_EQ(test::ReadText(Path("keep.gif")), "old");
  EXPECT_THAT([&] { SavePictureFile(empty, Path("e.bmp"), PictureFileKind::Bmp); },
              ThrowsMessage<EInvalidGraphic>(StrEq("Bitmap image is not valid")));
  EXPECT_THROW(SavePictureFile(empty, Path("e.jpg"), PictureFileKind::Jpeg), EJPEG);
  EXPECT_THAT([&] { SavePictureFile(empty, Path("e.png"), PictureFileKind::Png); },
              ThrowsMessage<EInvalidGraphic>(StrEq("PNG image is not valid")));
  // The listing shows that no failed save left an empty or temporary file behind, in whichever
  // format.
  EXPECT_THAT(test::ListDir(dir_.Root()), ElementsAre("keep.gif"));
}

}  // namespace
}  // namespace fw
