// The bridge between TBitmap and QImage: every pixel format keeps its colours
// and its orientation both ways.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QImage>

#include "app/qt/qt_bitmap.h"
#include "platform/bitmap.h"
#include "platform/errors.h"

namespace fw {
namespace {

// A 3 x 2 picture whose six pixels all differ, so a flipped or shifted row
// shows: row 0 red, green, blue; row 1 white, black, yellow.
const TColor kPicture[2][3] = {{clRed, clLime, clBlue}, {clWhite, clBlack, clYellow}};

// TColor keeps red in its low byte and QRgb keeps it above green and blue, so the channels are
// taken apart and put together again. qRgb also sets alpha to 255, so comparing with image.pixel()
// checks that the pixel is opaque too.
QRgb Rgb(TColor c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }

// The bitmap must already be at least 3 x 2, and the indexed formats need their palette set first.
void Paint(TBitmap& bitmap) {
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) bitmap.Canvas().SetPixel(x, y, kPicture[y][x]);
}

struct FormatCase {
  TPixelFormat format;
  // Depth of `format`: it decides whether a palette is needed and how many entries it may hold, 1
  // << bits.
  int bits;
  // The format expected of the QImage, which for the indexed depths differs from the bitmap's own:
  // 1 and 4 bits widen to one byte a pixel.
  QImage::Format qt_format;
};

class QtBitmapFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(QtBitmapFormats, ToQImageKeepsEveryPixel) {
  const FormatCase& c = GetParam();
  TBitmap bitmap;
  bitmap.Allocate(3, 2, c.format);
  if (c.bits <= 8) {
    // A palette that holds the six colours (the 1-bit one only black and white).
    TPalette palette;
    // Black and white come first so that the 1-bit palette, full after two entries, holds exactly
    // these two. The 4-bit and 8-bit ones take all six colours.
    for (TColor col : {clBlack, clWhite, clRed, clLime, clBlue, clYellow}) {
      // Palette entries list blue, green, red and a spare byte, the reverse of the order in which
      // a TColor is usually spelled out.
      if (int(palette.size()) < (1 << c.bits)) palette.push_back({GetBValue(col), GetGValue(col), GetRValue(col), 0});
    }
    bitmap.SetPalette(palette);
  }
  Paint(bitmap);
  const QImage image = ToQImage(bitmap);
  ASSERT_EQ(image.size(), QSize(3, 2));
  EXPECT_EQ(image.format(), c.qt_format);
  // Compared with what the bitmap itself holds, not with kPicture: a 1-bit bitmap cannot hold red
  // or yellow, yet the conversion must still agree with it.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(image.pixel(x, y), Rgb(bitmap.PixelColor(x, y))) << x << "," << y;
  // With all six colours in reach the picture is known beforehand, so a mistake shared by
  // PixelColor and ToQImage would show here.
  if (c.bits > 1) {
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(image.pixel(x, y), Rgb(kPicture[y][x])) << x << "," << y;
  }

  // And back: the same colours in the same places.
  TBitmap back;
  // Only size and colours are compared afterwards, not the depth: an Indexed8 image comes back as
  // an 8-bit bitmap, even when it began with 1 or 4 bits.
  FromQImage(image, back);
  ASSERT_EQ(back.Width(), 3);
  ASSERT_EQ(back.Height(), 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(back.PixelColor(x, y), bitmap.PixelColor(x, y)) << x << "," << y;
}

// A picture longer than max_side is shown from a copy sampled down: the
// pixel under each destination pixel's centre, in the format ToQImage gives.
TEST_P(QtBitmapFormats, DisplayImageSamplesAPictureLongerThanTheLimit) {
  const FormatCase& c = GetParam();
  const TColor colours[] = {clBlack, clWhite, clRed, clLime, clBlue, clYellow};
  struct Shape {
    // The longer side shrinks to max_side and the other follows in proportion, but not below one
    // pixel: 7 x 1 within 2 gives 2 x 1, although 1 * 2 / 7 is 0. The last shape just meets its
    // limit and keeps its size.
    int width, height, max_side, shown_width, shown_height;
  } const kShapes[] = {{6, 4, 3, 3, 2}, {4, 6, 3, 2, 3}, {7, 1, 2, 2, 1}, {6, 4, 6, 6, 4}};
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(::testing::Message() << shape.width << " x " << shape.height << " within " << shape.max_side);
    TBitmap bitmap;
    bitmap.Allocate(shape.width, shape.height, c.format);
    if (c.bits <= 8) {
      TPalette palette;
      for (TColor col : colours) {
        if (int(palette.size()) < (1 << c.bits)) palette.push_back({GetBValue(col), GetGValue(col), GetRValue(col), 0});
      }
      bitmap.SetPalette(palette);
    }
    const int count = c.bits == 1 ? 2 : 6;
    // Neighbours in a row always differ, so a sample taken one column off shows. With six colours
    // each row is also shifted by two, which shows a wrong row as well.
    for (int y = 0; y < shape.height; ++y)
      for (int x = 0; x < shape.width; ++x) bitmap.Canvas().SetPixel(x, y, colours[(x + 2 * y) % count]);
    const QImage image = ToDisplayImage(bitmap, shape.max_side);
    ASSERT_EQ(image.size(), QSize(shape.shown_width, shape.shown_height));
    EXPECT_EQ(image.format(), c.qt_format);
    for (int y = 0; y < shape.shown_height; ++y) {
      for (int x = 0; x < shape.shown_width; ++x) {
        // The centre of destination pixel x, in whole numbers. From 6 to 3 columns it picks 1, 3
        // and 5; from 7 to 2 it picks 7 / 4 = 1 and 21 / 4 = 5. At equal sizes it gives x itself.
        const int from_x = (2 * x + 1) * shape.width / (2 * shape.shown_width);
        const int from_y = (2 * y + 1) * shape.height / (2 * shape.shown_height);
        EXPECT_EQ(image.pixel(x, y), Rgb(bitmap.PixelColor(from_x, from_y))) << x << "," << y;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllDepths, QtBitmapFormats,
                         ::testing::Values(FormatCase{TPixelFormat::pf1bit, 1, QImage::Format_Indexed8},
                                           FormatCase{TPixelFormat::pf4bit, 4, QImage::Format_Indexed8},
                                           FormatCase{TPixelFormat::pf8bit, 8, QImage::Format_Indexed8},
                                           FormatCase{TPixelFormat::pf24bit, 24, QImage::Format_BGR888},
                                           FormatCase{TPixelFormat::pf32bit, 32, QImage::Format_RGB32}));

TEST(QtBitmap, FromQImagePicksTheBitmapFormatByImageFormat) {
  struct Case {
    QImage::Format format;
    // Depth expected of the bitmap. RGB16 has no counterpart among these depths and is widened to
    // 32 bits.
    int bits;
  } const kCases[] = {{QImage::Format_Mono, 1},    {QImage::Format_Indexed8, 8}, {QImage::Format_RGB888, 24},
                      {QImage::Format_BGR888, 24}, {QImage::Format_ARGB32, 32},  {QImage::Format_RGB16, 32}};
  for (const Case& c : kCases) {
    QImage image(5, 3, c.format);
    if (c.format == QImage::Format_Indexed8 || c.format == QImage::Format_Mono) {
      // For these two formats fill() and setPixel() take an index into this table, 0 for black and
      // 1 for white; for the others they take a colour.
      image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
      image.fill(1);
      // The odd pixel sits in the last column of the last row, so a flipped or mirrored copy would
      // move it. Five pixels of 24 bits make 15 bytes, so the row padding is exercised too.
      image.setPixel(4, 2, 0);
    } else {
      image.fill(QColor(255, 255, 255));
      image.setPixel(4, 2, qRgb(0, 0, 0));
    }
    TBitmap bitmap;
    FromQImage(image, bitmap);
    EXPECT_EQ(bitmap.BitsPerPixel(), c.bits) << c.format;
    EXPECT_EQ(bitmap.PixelColor(4, 2), clBlack) << c.format;
    EXPECT_EQ(bitmap.PixelColor(0, 0), clWhite) << c.format;
  }
}

TEST(QtBitmap, FromQImageRefusesAnImagePastTheBudgetAndLeavesTheBitmap) {
  QImage image(100, 10, QImage::Format_RGB32);  // 4,000 bytes as 32 bits
  image.fill(QColor(255, 0, 0));
  TBitmap bitmap;
  bitmap.Allocate(2, 2, TPixelFormat::pf24bit);
  {
    // One byte short of the 100 * 10 * 4 needed. The block ends this budget before the next one is
    // set.
    PictureBudget budget(3999);
    EXPECT_THAT([&] { FromQImage(image, bitmap); },
                ::testing::ThrowsMessage<EInvalidGraphic>(::testing::StrEq(
                    "Picture too large: 100 x 10 pixels would take the document's pictures past 1 GiB")));
  }
  EXPECT_EQ(bitmap.Width(), 2);
  // Exactly the size needed is still accepted, and the 2 x 2 picture being replaced does not count
  // against it.
  PictureBudget budget(4000);
  FromQImage(image, bitmap);
  EXPECT_EQ(bitmap.Width(), 100);
  EXPECT_EQ(bitmap.PixelColor(99, 9), clRed);
}

TEST(QtBitmap, IndexBeyondThePaletteShowsBlack) {
  TBitmap bitmap;
  bitmap.Allocate(2, 1, TPixelFormat::pf8bit);
  bitmap.SetPalette({{0, 0, 255, 0}});  // one entry: red
  bitmap.ScanLine(0)[0] = 0;
  // Written straight into the row, since the point is an index with no palette entry behind it.
  bitmap.ScanLine(0)[1] = 200;
  const QImage image = ToQImage(bitmap);
  EXPECT_EQ(image.pixel(0, 0), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(1, 0), qRgb(0, 0, 0));
}

TEST(QtBitmap, EmptyBitmapAndNullImageMeetEachOther) {
  TBitmap empty;
  EXPECT_TRUE(ToQImage(empty).isNull());
  TBitmap bitmap;
  bitmap.Allocate(2, 2, TPixelFormat::pf24bit);
  // A null image empties a bitmap that held a picture, unlike a refused image, which leaves it as
  // it was.
  FromQImage(QImage(), bitmap);
  EXPECT_TRUE(bitmap.Empty());
}

TEST(QtBitmap, DisplayImageLeavesTheTransparentColourClear) {
  TBitmap bitmap;
  bitmap.Allocate(3, 2, TPixelFormat::pf24bit);
  Paint(bitmap);
  EXPECT_EQ(ToDisplayImage(bitmap).pixel(0, 0), qRgb(255, 0, 0));  // not marked: opaque
  bitmap.SetTransparent(true);
  bitmap.SetTransparentColor(clRed);
  const QImage shown = ToDisplayImage(bitmap);
  // Only the alpha is checked; which colour a clear pixel carries is left open.
  EXPECT_EQ(qAlpha(shown.pixel(0, 0)), 0);
  EXPECT_EQ(shown.pixel(1, 0), qRgb(0, 255, 0));
  // Yellow shares its full red channel with clRed, so this shows that the whole colour has to
  // match.
  EXPECT_EQ(qAlpha(shown.pixel(2, 1)), 255);
}

TEST(QtBitmap, ColoursConvertBothWays) {
  EXPECT_EQ(ToQColor(0x0000FF), QColor(255, 0, 0));
  // clBtnFace is a system colour rather than an RGB value, so it has to be looked up before its
  // channels mean anything.
  EXPECT_EQ(ToQColor(clBtnFace), QColor(240, 240, 240));
  EXPECT_EQ(FromQColor(QColor(0x12, 0x34, 0x56)), TColor(0x563412));
}

}  // namespace
}  // namespace fw
