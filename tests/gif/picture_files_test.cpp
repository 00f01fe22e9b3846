// Picture files moved into and out of a frame: the extension rule, each
// reader (BMP, JPEG, GIF first frame, icon), their errors, and saving one
// picture as GIF, JPEG or BMP.
#include "gif/picture_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
// jpeglib.h needs the standard types first; jerror.h after it.
#include <jpeglib.h>
#include <jerror.h>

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

// Fixtures name only the fields they need.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace fw {
namespace {

using test::ByteVec;
using ::testing::ElementsAre;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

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
  bih.biHeight = 4;  // colour rows and mask rows
  bih.biBitCount = 32;
  ByteVec image(kBmpInfoHeaderSize);
  EncodeInfoHeader(bih, image.data());
  // Bottom-up rows, blue, green, red, alpha: bottom row lime, blue; top row
  // (transparent), red.
  test::Append(image, ByteVec{0, 255, 0, 255, 255, 0, 0, 255});
  test::Append(image, ByteVec{0, 0, 0, 0, 0, 0, 255, 255});
  test::Append(image, ByteVec{0, 0, 0, 0, 0x80, 0, 0, 0});  // AND mask, bottom-up
  const uint32_t size = uint32_t(image.size());
  test::Append(file, ByteVec{2, 2, 0, 0, 1, 0, 32, 0});
  test::Append(file, ByteVec{uint8_t(size), uint8_t(size >> 8), 0, 0, 22, 0, 0, 0});
  test::Append(file, image);
  return file;
}

void WriteBytes(const std::string& path, const ByteVec& bytes) { WriteFileAtomic(path, bytes); }

class PictureFiles : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.Path(name); }
  test::TempDir dir_;
};

TEST_F(PictureFiles, SixteenColourBmpKeepsItsPalette) {
  auto bmp = test::IndexedBitmap(TPixelFormat::pf4bit, Sixteen(), {{1, 15, 7}, {0, 2, 3}});
  bmp->SaveToFile(Path("pic.BMP"));
  TGIFImage doc;
  doc.AppendFrame();
  TGIFFrame& frame = *doc.FrameAt(0);
  frame.SetDelay(70);
  frame.SetDisposal(DisposeToBackground);
  frame.SetKeyColor(clBlue);
  LoadPictureIntoFrame(Path("pic.BMP"), frame);
  EXPECT_EQ(frame.FrameWidth(), 3);
  EXPECT_EQ(frame.FrameHeight(), 2);
  EXPECT_EQ(frame.PaletteSize(), 16);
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
  EXPECT_EQ(picture.PixelColor(1, 1), clWhite);
  TGIFImage doc;
  doc.AppendFrame();
  LoadPictureIntoFrame(Path("true.bmp"), *doc.FrameAt(0));
  EXPECT_EQ(doc.FrameAt(0)->PaletteSize(), 0);
}

TEST_F(PictureFiles, JpegIsDecodedTo24BitsWhateverTheExtensionsCase) {
  auto solid = test::SolidBitmap(16, 8, RGB(200, 40, 90));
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
  EXPECT_EQ(picture.PixelColor(0, 1), clLime);
  EXPECT_EQ(picture.PixelColor(1, 1), clBlue);
}

TEST_F(PictureFiles, ReaderErrorsLeaveThePictureAsItWas) {
  test::WriteText(Path("bad.jpg"), "not a JPEG file");
  test::WriteText(Path("bad.bmp"), "BM not a bitmap");
  test::WriteText(Path("bad.ico"), "not an icon");
  test::WriteText(Path("bad.gif"), "GIF90a");
  test::WriteText(Path("photo.jpe"), "any");
  struct Case {
    std::string name;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"bad.jpg", "JPEG error #" + std::to_string(JERR_NO_SOI)},
      {"bad.bmp", "Bitmap image is not valid"},
      {"bad.ico", "Icon image is not valid"},
      {"bad.gif", "Unknown GIF version"},
      {"missing.bmp", "Cannot open file " + Path("missing.bmp")},
      {"missing.gif", "Cannot open file " + Path("missing.gif")},
      {"photo.jpe", "Unknown picture file extension (.jpe)"},
      {"noext", "Unknown picture file extension ()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto before = test::SolidBitmap(2, 2, clTeal);
    TGIFImage doc;
    doc.AppendFrame(before.get());
    TGIFFrame& frame = *doc.FrameAt(0);
    EXPECT_THAT([&] { LoadPictureIntoFrame(Path(c.name), frame); }, ThrowsMessage<Exception>(StrEq(c.message)));
    EXPECT_EQ(frame.FrameWidth(), 2);
    EXPECT_EQ(frame.FrameBitmap()->PixelColor(1, 1), clTeal);
  }
  EXPECT_THROW(LoadPictureFile(Path("photo.jpe"), *test::SolidBitmap(1, 1, clRed)), EInvalidGraphic);
}

// ---- saving one picture -------------------------------------------------------------

TEST_F(PictureFiles, SavedAsGifJpegAndBmp) {
  auto picture = test::ColorBitmap({{clRed, clRed, clBlue}, {clWhite, clRed, clBlue}});
  EXPECT_STREQ(PictureFileSuffix(PictureFileKind::Gif), ".gif");
  EXPECT_STREQ(PictureFileSuffix(PictureFileKind::Jpeg), ".jpg");
  EXPECT_STREQ(PictureFileSuffix(PictureFileKind::Bmp), ".bmp");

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

  auto smooth = test::SolidBitmap(16, 16, RGB(30, 160, 220));
  SavePictureFile(*smooth, Path("pic.jpg"), PictureFileKind::Jpeg);
  TBitmap jpeg;
  ReadJpegFile(Path("pic.jpg"), jpeg);
  EXPECT_NEAR(GetBValue(jpeg.PixelColor(8, 8)), 220, 3);
}

TEST_F(PictureFiles, TransparentPictureSavedAsGifKeepsItsColour) {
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
  test::WriteText(Path("keep.gif"), "old");
  EXPECT_THAT([&] { SavePictureFile(empty, Path("keep.gif"), PictureFileKind::Gif); },
              ThrowsMessage<EInvalidGraphicOperation>(StrEq("No GIF Data to write")));
  EXPECT_EQ(test::ReadText(Path("keep.gif")), "old");
  EXPECT_THAT([&] { SavePictureFile(empty, Path("e.bmp"), PictureFileKind::Bmp); },
              ThrowsMessage<EInvalidGraphic>(StrEq("Bitmap image is not valid")));
  EXPECT_THROW(SavePictureFile(empty, Path("e.jpg"), PictureFileKind::Jpeg), EJPEG);
  EXPECT_THAT(test::ListDir(dir_.Root()), ElementsAre("keep.gif"));
}

}  // namespace
}  // namespace fw
