/*
 * Checks bitmaps and their canvases by drawing small pictures written as rows of letters and
 * reading them back in the same form. The helpers pair up: Paint turns letters into pixels through
 * ColorOf, Picture turns pixels into letters through LetterOf, and PaletteOf builds palettes from
 * the same letters. The expected pictures in the tests therefore rest on those two mappings
 * staying inverse to one another. Other tests look beneath the canvas, at stored bytes, palette
 * indices, events and locks. Most cases build their own bitmaps on the stack, so no state passes
 * from one test to the next.
 */
#include "platform/bitmap.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "platform/errors.h"
#include "platform/stream.h"
#include "platform_test_util.h"

namespace fw {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::StrEq;
using ::testing::ThrowsMessage;
using test::Quad;
using Rows = std::vector<std::string>;

// One letter per colour in the pictures below.
TColor ColorOf(char c) {
  // Case matters: 'G' is the pure green clLime, while 'g' is clGray.
  switch (c) {
    case 'K': return clBlack;
    case 'W': return clWhite;
    case 'R': return clRed;
    case 'G': return clLime;
    case 'B': return clBlue;
    case 'Y': return clYellow;
    case 'M': return clFuchsia;
    case 'S': return clSilver;
    case 'g': return clGray;
  }
  // ADD_FAILURE marks the test as failed but does not stop it, so a colour must still be returned.
  ADD_FAILURE() << "no colour letter " << c;
  return clBlack;
}

// The inverse of ColorOf, found by trying its letters in turn. A letter added to the switch must
// be added to this string too, or its pixels read back as '?'. A colour with no letter also gives
// '?', which some tests expect.
char LetterOf(TColor c) {
  for (char l : std::string("KWRGBYMSg"))
    if (ColorOf(l) == c) return l;
  return '?';
}

// Gives the rows from the top down, whatever the order in memory, because it reads through the
// canvas.
Rows Picture(TBitmap& b) {
  Rows rows;
  for (int32_t y = 0; y < b.Height(); ++y) {
    std::string row;
    for (int32_t x = 0; x < b.Width(); ++x) row += LetterOf(b.Canvas().Pixel(x, y));
    rows.push_back(row);
  }
  return rows;
}

// The first row sets the width, so rows must not be empty and should be equally long; pixels of a
// longer row fall outside the canvas and are dropped. In an indexed format the letters become the
// nearest palette entries.
void Paint(TBitmap& b, const Rows& rows, TPixelFormat pf = TPixelFormat::pf24bit) {
  b.Allocate(int32_t(rows[0].size()), int32_t(rows.size()), pf);
  for (int32_t y = 0; y < int32_t(rows.size()); ++y)
    for (int32_t x = 0; x < int32_t(rows[y].size()); ++x) b.Canvas().SetPixel(x, y, ColorOf(rows[y][x]));
}

// A letter's place in the string is its palette index: in "KRW" red is entry 1.
TPalette PaletteOf(const std::string& letters) {
  TPalette p;
  for (char l : letters) {
    const TColor c = ColorOf(l);
    p.push_back(Quad(GetRValue(c), GetGValue(c), GetBValue(c)));
  }
  return p;
}

TEST(Bitmap, NewBitmapIsAnEmptyDeviceBitmap) {
  TBitmap b;
  EXPECT_TRUE(b.Empty());
  EXPECT_EQ(b.PixelFormat(), TPixelFormat::pfDevice);
  EXPECT_EQ(b.HandleType(), TBitmapHandleType::bmDDB);
  EXPECT_FALSE(b.HandleAllocated());
  EXPECT_FALSE(b.Monochrome());
  EXPECT_TRUE(b.GetPalette().empty());
  // A bitmap of 0 x 0 has no pixel at all, so even the origin counts as outside and reads as
  // clNone.
  EXPECT_EQ(b.Canvas().Pixel(0, 0), clNone);
  b.SetWidth(5);
  EXPECT_TRUE(b.Empty()) << "empty while the height is 0";
  b.SetHeight(2);
  EXPECT_FALSE(b.Empty());
  EXPECT_EQ(b.BitsPerPixel(), 24);
  // Rows are padded to a multiple of 4 bytes: 5 pixels of 3 bytes take 15, stored as 16.
  EXPECT_EQ(b.Stride(), 16u);
}

TEST(Bitmap, SetSizeKeepsPixelsAndFillsWithTheBrush) {
  TBitmap b;
  b.Canvas().SetBrushColor(clBlue);
  b.SetSize(2, 2);
  EXPECT_EQ(Picture(b), (Rows{"BB", "BB"}));
  b.Canvas().SetPixel(0, 0, clRed);
  b.Canvas().SetPixel(1, 1, clLime);
  b.Canvas().SetBrushColor(clYellow);
  // Growing keeps the old 2 x 2 pixels at the top left, and the added column and row take the
  // brush colour of this moment, yellow, not the blue of the first fill.
  b.SetSize(3, 3);
  EXPECT_EQ(Picture(b), (Rows{"RBY", "BGY", "YYY"}));
  b.SetSize(1, 2);
  EXPECT_EQ(Picture(b), (Rows{"R", "B"}));
}

TEST(Bitmap, SetSizeOnIndexedBitmapsFillsWithTheNearestEntry) {
  for (TPixelFormat pf : {TPixelFormat::pf1bit, TPixelFormat::pf4bit, TPixelFormat::pf8bit}) {
    TBitmap b;
    b.Allocate(3, 1, pf);
    b.SetPalette(PaletteOf("KRW"));
    b.Canvas().SetPixel(2, 0, clWhite);
    b.Canvas().SetBrushColor(RGB(250, 240, 245));  // nearest: white
    b.SetSize(13, 2);                             // crosses byte boundaries at 1 and 4 bits
    Rows expected = {"KKW" + std::string(10, 'W'), std::string(13, 'W')};
    // One bit can store only indices 0 and 1. White and the near-white brush were both nearer to
    // red (entry 1) than to black, so they were stored as 1; with black and white as the palette
    // that index reads as W, and one expected picture serves the three formats.
    if (pf == TPixelFormat::pf1bit) b.SetPalette(PaletteOf("KW"));
    EXPECT_EQ(Picture(b), expected) << "bits " << b.BitsPerPixel();
  }
}

TEST(Bitmap, SizeLimits) {
  TBitmap b;
  EXPECT_THAT([&] { b.SetSize(70000, 70000); },
              ThrowsMessage<EInvalidGraphic>(StrEq("Picture too large: 70000 x 70000 pixels (at most 178956970 pixels)")));
  // The product 4294836225 does not fit a signed 32-bit integer and would wrap to -131071, below
  // the limit, so this size shows that the count is made in a wider type.
  EXPECT_THAT([&] { b.Allocate(65535, 65535, TPixelFormat::pf8bit); },
              ThrowsMessage<EInvalidGraphic>(StrEq("Picture too large: 65535 x 65535 pixels (at most 178956970 pixels)")));
  // One pixel past the limit is refused, the limit itself is not.
  EXPECT_THAT([&] { b.SetSize(178956971, 1); }, ThrowsMessage<EInvalidGraphic>(testing::HasSubstr("178956971 x 1")));
  // A refused size leaves the bitmap as it was, here still empty.
  EXPECT_TRUE(b.Empty());
  // The limit counts pixels, not bytes, so one bit per pixel reaches it with little memory.
  b.Allocate(17895697, 10, TPixelFormat::pf1bit);  // exactly the limit, 21 MiB
  EXPECT_EQ(b.Width(), 17895697);
  // A negative width is taken as 0 without an error, and the height is still applied.
  b.SetSize(-3, 4);
  EXPECT_EQ(b.Width(), 0);
  EXPECT_EQ(b.Height(), 4);
}

TEST(Canvas, PixelsUseRgbOfSystemColoursAndIgnoreTheRelativeFlag) {
  TBitmap b;
  b.SetSize(3, 1);
  b.Canvas().SetPixel(0, 0, clBtnFace);
  b.Canvas().SetPixel(1, 0, clRed | kPaletteRelativeFlag);
  b.Canvas().SetPixel(-1, 0, clRed);  // outside: nothing happens
  b.Canvas().SetPixel(3, 0, clRed);
  EXPECT_EQ(b.Canvas().Pixel(0, 0), RGB(240, 240, 240));
  EXPECT_EQ(b.Canvas().Pixel(1, 0), clRed);
  // The pixel beside the out-of-range write still has the white that a new bitmap is filled with.
  EXPECT_EQ(b.Canvas().Pixel(2, 0), clWhite);
  EXPECT_EQ(b.Canvas().Pixel(3, 0), clNone);
  EXPECT_EQ(b.Canvas().Pixel(0, -1), clNone);
}

TEST(Canvas, RowsAreStoredBottomUp) {
  TBitmap b;
  Paint(b, {"RG", "BK"});
  // The last stored row is the top picture row.
  EXPECT_EQ(b.ScanLine(0), b.Bits() + b.Stride());
  // Bottom-left pixel blue, stored blue, green, red.
  EXPECT_THAT(std::vector<uint8_t>(b.Bits(), b.Bits() + 3), ElementsAre(0xFF, 0, 0));
  // The top-left pixel is red, which comes last of the three bytes.
  EXPECT_THAT(std::vector<uint8_t>(b.ScanLine(0), b.ScanLine(0) + 3), ElementsAre(0, 0, 0xFF));
  // The picture has rows 0 and 1; asking for a row past them gives null instead of an address
  // outside the buffer.
  EXPECT_EQ(b.ScanLine(2), nullptr);
}

TEST(Canvas, IndexedBitmapsTakeTheNearestEntryExactMatchFirst) {
  TBitmap b;
  b.Allocate(4, 1, TPixelFormat::pf8bit);
  // Entry 0 is near red, entry 2 is red itself: red must take entry 2.
  b.SetPalette({Quad(250, 0, 0), Quad(0, 0, 0), Quad(255, 0, 0), Quad(0, 0, 255)});
  b.Canvas().SetPixel(0, 0, clRed);
  // Nearest by squared distance: blue is 10² + 55² = 3125 away, black 10² + 200² = 40100, so entry
  // 3 is taken.
  b.Canvas().SetPixel(1, 0, RGB(10, 0, 200));
  // No entry matches exactly, so distance decides: entry 0 is 2² + 1² = 5 away and entry 2 is 3² +
  // 1² = 10.
  b.Canvas().SetPixel(2, 0, RGB(252, 1, 0));
  EXPECT_EQ(b.PixelIndex(0, 0), 2);
  EXPECT_EQ(b.PixelIndex(1, 0), 3);
  EXPECT_EQ(b.PixelIndex(2, 0), 0);
  EXPECT_EQ(b.Canvas().Pixel(1, 0), clBlue);
}

TEST(Canvas, FillRectIsClipped) {
  TBitmap b;
  b.SetSize(4, 3);
  b.Canvas().SetBrushColor(clRed);
  // Right and bottom are exclusive, so after clipping this covers columns 0 and 1 of rows 1 and 2.
  b.Canvas().FillRect(Rect(-5, 1, 2, 10));
  // Left lies beyond right; the sides are not swapped, so nothing is drawn.
  b.Canvas().FillRect(Rect(3, 0, 2, 3));  // empty rectangle
  EXPECT_EQ(Picture(b), (Rows{"WWWW", "RRWW", "RRWW"}));
}

TEST(Canvas, StretchDrawDoublesEveryPixel) {
  TBitmap src;
  Paint(src, {"RG", "BY"});
  TBitmap dst;
  dst.SetSize(5, 5);
  // The 4 x 4 target gives every source pixel a 2 x 2 block, and row 0 and column 0 stay white.
  dst.Canvas().StretchDraw(Rect(1, 1, 5, 5), src);
  EXPECT_EQ(Picture(dst), (Rows{"WWWWW", "WRRGG", "WRRGG", "WBBYY", "WBBYY"}));
}

TEST(Canvas, StretchDrawShrinksAndClips) {
  TBitmap src;
  Paint(src, {"RRGGBB", "RRGGBB", "YYMMKK", "YYMMKK"});
  TBitmap dst;
  dst.SetSize(3, 2);
  // Two source columns and two rows fall on each target pixel. The source is made of 2 x 2 blocks
  // of one colour, so the result does not depend on which pixel of a block is taken.
  dst.Canvas().StretchDraw(Rect(0, 0, 3, 2), src);
  EXPECT_EQ(Picture(dst), (Rows{"RGB", "YMK"}));
  // Doubled with the destination starting 6 pixels left and 2 above the
  // canvas: the canvas shows source columns 3, 3, 4 of source row 1.
  dst.Canvas().StretchDraw(Rect(-6, -2, 6, 6), src);
  EXPECT_EQ(Picture(dst), (Rows{"GGB", "GGB"}));
}

TEST(Canvas, ExtremeRectanglesStayInsideBothBitmaps) {
  TBitmap src;
  Paint(src, {"RG", "BY"});
  TBitmap dst;
  dst.SetSize(2, 2);
  // The source's centre falls on the canvas's origin: its bottom-right pixel.
  dst.Canvas().StretchDraw(Rect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX), src);
  EXPECT_EQ(Picture(dst), (Rows{"YY", "YY"}));
  // The source column lies far past the 2-pixel source, so there is nothing to copy.
  dst.Canvas().CopyRect(Rect(0, 0, 2, 2), src, Rect(INT32_MAX - 1, 0, INT32_MAX, 1));
  // Right minus left is 4294967295 here, beyond the range of int32_t, so sizes and scaled
  // positions need wider arithmetic.
  dst.Canvas().CopyRect(Rect(0, 0, 2, 2), src, Rect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX));
  EXPECT_EQ(Picture(dst), (Rows{"YY", "YY"})) << "source pixels outside the source draw nothing";
  dst.Canvas().CopyRect(Rect(INT32_MAX - 1, 0, INT32_MAX, 1), src, Rect(0, 0, 2, 2));
  // In 32 bits this width would wrap round to 1 and look drawable; it has to count as empty.
  dst.Canvas().StretchDraw(Rect(INT32_MAX, 0, INT32_MIN, 2), src);  // negative width
  EXPECT_EQ(Picture(dst), (Rows{"YY", "YY"}));
}

TEST(Canvas, DrawCopiesAtTheBitmapsOwnSize) {
  TBitmap src;
  Paint(src, {"RG"});
  TBitmap dst;
  dst.SetSize(3, 2);
  dst.Canvas().Draw(1, 1, src);
  // Column -1 is clipped away, so the red pixel is lost and the green one lands in column 0.
  dst.Canvas().Draw(-1, 0, src);
  EXPECT_EQ(Picture(dst), (Rows{"GWW", "WRG"}));
}

TEST(Canvas, DrawOntoAnIndexedBitmapMapsColours) {
  TBitmap src;
  Paint(src, {"RGB"});
  TBitmap dst;
  dst.Allocate(3, 1, TPixelFormat::pf4bit);
  dst.SetPalette(PaletteOf("KWBRG"));
  dst.Canvas().Draw(0, 0, src);
  // Red is entry 3 of "KWBRG", where the source had no palette at all.
  EXPECT_EQ(dst.PixelIndex(0, 0), 3);
  EXPECT_EQ(dst.PixelIndex(1, 0), 4);
  EXPECT_EQ(dst.PixelIndex(2, 0), 2);
  // Same colours in another order: the colours, not the indices, carry over.
  TBitmap back;
  back.Allocate(3, 1, TPixelFormat::pf8bit);
  back.SetPalette(PaletteOf("GRBWK"));
  back.Canvas().Draw(0, 0, dst);
  EXPECT_EQ(Picture(back), (Rows{"RGB"}));
  EXPECT_EQ(back.PixelIndex(0, 0), 1);
}

TEST(Canvas, TransparentBitmapLeavesOutItsTransparentColour) {
  TBitmap src;
  Paint(src, {"RB", "GR"});
  TBitmap dst;
  dst.SetSize(2, 2);
  dst.Canvas().SetBrushColor(clYellow);
  dst.Canvas().FillRect(Rect(0, 0, 2, 2));
  src.SetTransparent(true);  // clDefault: the bottom-left pixel, green
  dst.Canvas().Draw(0, 0, src);
  // Green was left out at the bottom left, so the yellow beneath shows through there.
  EXPECT_EQ(Picture(dst), (Rows{"RB", "YR"}));
  src.SetTransparentColor(clRed);
  // Back to plain yellow with the same brush, so that pixels of the first drawing cannot pass for
  // pixels of the second.
  dst.Canvas().FillRect(Rect(0, 0, 2, 2));
  dst.Canvas().Draw(0, 0, src);
  EXPECT_EQ(Picture(dst), (Rows{"YB", "GY"}));
  // CopyRect always copies everything.
  dst.Canvas().CopyRect(Rect(0, 0, 2, 2), src, Rect(0, 0, 2, 2));
  EXPECT_EQ(Picture(dst), (Rows{"RB", "GR"}));
}

TEST(Canvas, CopyRectTakesPartOfABitmap) {
  TBitmap src;
  Paint(src, {"RGB", "YMK"});
  TBitmap dst;
  dst.SetSize(4, 2);
  // Two source columns, 1 and 2, are spread over four, so each appears twice; the rows keep their
  // scale.
  dst.Canvas().CopyRect(Rect(0, 0, 4, 2), src, Rect(1, 0, 3, 2));
  EXPECT_EQ(Picture(dst), (Rows{"GGBB", "MMKK"}));
  // A source rectangle beyond the source leaves those pixels alone.
  dst.Canvas().SetBrushColor(clWhite);
  dst.Canvas().FillRect(Rect(0, 0, 4, 2));
  // Source columns 1 to 4 are asked for but 3 and 4 do not exist, so the last two target pixels
  // keep the white.
  dst.Canvas().CopyRect(Rect(0, 0, 4, 1), src, Rect(1, 0, 5, 1));
  EXPECT_EQ(Picture(dst), (Rows{"GBWW", "WWWW"}));
}

TEST(Canvas, DrawingABitmapOntoItself) {
  TBitmap b;
  Paint(b, {"RGBY"});
  // Source and target overlap. Copying from left to right in place would read pixels already
  // overwritten and give "RRRR"; the result must come from the pixels as they were before the
  // call.
  b.Canvas().CopyRect(Rect(1, 0, 4, 1), b, Rect(0, 0, 3, 1));
  EXPECT_EQ(Picture(b), (Rows{"RRGB"}));
}

TEST(Canvas, ChangeEventsSurroundEveryDrawing) {
  TBitmap b;
  b.SetSize(2, 2);
  std::vector<std::string> events;
  // The sender is the bitmap, not the canvas. The handler reads a pixel to show that it runs
  // before the drawing, when the old colour is still there.
  b.Canvas().OnChanging = [&](TPersistent* s) {
    EXPECT_EQ(s, &b);
    events.push_back("changing " + std::string(1, LetterOf(b.Canvas().Pixel(0, 0))));
  };
  b.Canvas().OnChange = [&](TPersistent*) {
    events.push_back("change " + std::string(1, LetterOf(b.Canvas().Pixel(0, 0))));
  };
  b.OnChange = [&](TPersistent* s) {
    EXPECT_EQ(s, &b);
    events.push_back("bitmap");
  };
  b.Canvas().SetPixel(0, 0, clRed);
  // Changing the brush alters no pixel and raises no event, so the expected list has just two
  // groups of three.
  b.Canvas().SetBrushColor(clBlue);
  b.Canvas().FillRect(Rect(0, 0, 1, 1));
  // The order within one drawing is the canvas's OnChanging, the pixels, the canvas's OnChange,
  // then the bitmap's OnChange.
  EXPECT_THAT(events, ElementsAre("changing W", "change R", "bitmap", "changing R", "change B", "bitmap"));
  events.clear();
  b.Canvas().FillRect(Rect(5, 5, 6, 6));  // nothing to draw
  EXPECT_TRUE(events.empty());
}

TEST(Canvas, LockIsReentrantAndExcludesOtherThreads) {
  TBitmap b;
  TCanvas& c = b.Canvas();
  c.Lock();
  c.Lock();
  // TryLock by the thread that already holds the lock succeeds and counts as a third level, which
  // needs its own Unlock.
  EXPECT_TRUE(c.TryLock());
  EXPECT_EQ(c.LockCount(), 3);
  // Starts as true so that the check below passes only if the other thread really was refused.
  // Joining the thread before the check makes sure its answer has been stored.
  std::atomic<bool> other_got_it{true};
  std::thread([&] { other_got_it = c.TryLock(); }).join();
  EXPECT_FALSE(other_got_it);
  c.Unlock();
  c.Unlock();
  c.Unlock();
  EXPECT_EQ(c.LockCount(), 0);
  std::thread([&] {
    other_got_it = c.TryLock();
    // The lock belongs to the thread that took it, so it must be given back here, before that
    // thread ends.
    if (other_got_it) c.Unlock();
  }).join();
  EXPECT_TRUE(other_got_it);
}

TEST(Bitmap, MonochromeMeansOneBitBlackAndWhite) {
  TBitmap b;
  b.Allocate(2, 1, TPixelFormat::pf1bit);
  EXPECT_TRUE(b.Monochrome()) << "default 1-bit palette is black and white";
  b.SetPalette(PaletteOf("RB"));
  EXPECT_FALSE(b.Monochrome());
  b.SetPalette({Quad(0, 0, 0, 7), Quad(255, 255, 255, 9)});
  EXPECT_TRUE(b.Monochrome()) << "the reserved byte plays no part";
  b.SetPalette(PaletteOf("WK"));
  EXPECT_FALSE(b.Monochrome()) << "entry 0 must be black";
  b.Allocate(2, 1, TPixelFormat::pf8bit);
  b.SetPalette(PaletteOf("KW"));
  // The palette is right but the format is not: black and white at 8 bits does not count as
  // monochrome.
  EXPECT_FALSE(b.Monochrome());
}

TEST(Bitmap, SetMonochromeConvertsToBlackAndWhiteAndBack) {
  TBitmap b;
  Paint(b, {"KSgW", "RYBM"});
  // By squared distance gray 128 is 3 x 127² = 48387 from white and 3 x 128² = 49152 from black.
  // Pure red is 255² from black and twice that from white; yellow is the other way round.
  b.SetMonochrome(true);
  EXPECT_TRUE(b.Monochrome());
  EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf1bit);
  // Gray 128 lies nearer to white; pure red and blue nearer to black.
  EXPECT_EQ(Picture(b), (Rows{"KWWW", "KWKW"}));
  b.SetMonochrome(false);
  EXPECT_EQ(b.PixelFormat(), TPixelFormat::pfDevice);
  EXPECT_FALSE(b.Monochrome());
  // The colours lost on the way to one bit do not come back with the wider format.
  EXPECT_EQ(Picture(b), (Rows{"KWWW", "KWKW"}));
  // A 1-bit bitmap of other colours is remapped, not relabelled.
  TBitmap c;
  c.Allocate(2, 1, TPixelFormat::pf1bit);
  c.SetPalette(PaletteOf("YB"));
  c.Canvas().SetPixel(1, 0, clBlue);
  // Yellow at index 0 becomes white and blue at index 1 becomes black. Keeping the indices and
  // swapping the palette would give "KW" instead.
  c.SetMonochrome(true);
  EXPECT_EQ(Picture(c), (Rows{"WK"}));
}

TEST(Bitmap, TransparentColorDefaultsToTheBottomLeftPixel) {
  TBitmap b;
  EXPECT_EQ(b.TransparentColor(), clDefault) << "no pixel to take it from";
  Paint(b, {"RG", "BY"});
  EXPECT_EQ(b.TransparentColor(), clBlue);
  b.SetTransparentColor(clLime);
  EXPECT_EQ(b.TransparentColor(), clLime);
  b.SetTransparentColor(clDefault);
  // With clDefault the colour is not fixed when it is set: it follows the bottom-left pixel, here
  // (0, 1), each time it is asked for.
  b.Canvas().SetPixel(0, 1, clYellow);
  EXPECT_EQ(b.TransparentColor(), clYellow);
}

TEST(Bitmap, PixelFormatConversionsKeepTheColoursTheyCan) {
  TBitmap b;
  Paint(b, {"RGBY", "KWMS"});
  const Rows picture = Picture(b);
  b.SetPixelFormat(TPixelFormat::pf32bit);
  EXPECT_EQ(Picture(b), picture);
  b.SetPixelFormat(TPixelFormat::pf8bit);  // all eight are in the 3-3-2 palette except silver
  EXPECT_EQ(b.GetPalette().size(), 256u);
  // Silver has turned into a colour without a letter, hence the '?'.
  EXPECT_EQ(Picture(b), (Rows{"RGBY", "KWM?"}));
  EXPECT_EQ(b.Canvas().Pixel(3, 1), RGB(182, 182, 170)) << "nearest 3-3-2 colour to silver";
  b.SetPixelFormat(TPixelFormat::pf24bit);
  EXPECT_TRUE(b.GetPalette().empty());
  // Going back to 24 bits keeps the rounded colour; the original silver is gone.
  EXPECT_EQ(b.Canvas().Pixel(3, 1), RGB(182, 182, 170));

  TBitmap v;
  Paint(v, {"RGBY", "KWMS"});
  v.SetPixelFormat(TPixelFormat::pf4bit);  // the 16 VGA colours hold all of them
  EXPECT_EQ(v.GetPalette().size(), 16u);
  EXPECT_EQ(Picture(v), picture);
}

TEST(Bitmap, IndexedConversionsKeepPaletteAndIndices) {
  TBitmap b;
  b.Allocate(3, 1, TPixelFormat::pf4bit);
  b.SetPalette({Quad(1, 2, 3, 4), Quad(5, 6, 7, 8), Quad(9, 9, 9, 128)});
  b.Canvas().SetPixel(1, 0, RGB(5, 6, 7));
  b.Canvas().SetPixel(2, 0, RGB(9, 9, 9));
  const TPalette pal = b.GetPalette();
  b.SetPixelFormat(TPixelFormat::pf8bit);
  EXPECT_EQ(b.GetPalette(), pal);
  EXPECT_EQ(b.PixelIndex(1, 0), 1);
  EXPECT_EQ(b.PixelIndex(2, 0), 2);
  // Narrowing from 8 to 4 bits can keep the indices because three entries fit into sixteen.
  b.SetPixelFormat(TPixelFormat::pf4bit);
  EXPECT_EQ(b.GetPalette(), pal);
  EXPECT_EQ(b.PixelIndex(2, 0), 2);
  // Down to 1 bit the three entries no longer fit: black and white by nearest colour.
  b.SetPixelFormat(TPixelFormat::pf1bit);
  EXPECT_TRUE(b.Monochrome());
  // The three entries are all very dark, so each is nearest to black.
  EXPECT_EQ(Picture(b), (Rows{"KKK"}));
}

TEST(Bitmap, DeviceAndTwentyFourBitsShareTheirPixels) {
  TBitmap b;
  Paint(b, {"RG"}, TPixelFormat::pfDevice);
  // Copies the bytes before the conversion, which may replace the buffer. A stride is 8 bytes for
  // 6 bytes of pixels, so the padding is compared as well.
  const std::vector<uint8_t> bytes(b.Bits(), b.Bits() + b.Stride());
  b.SetPixelFormat(TPixelFormat::pf24bit);
  EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ(std::vector<uint8_t>(b.Bits(), b.Bits() + b.Stride()), bytes);
}

TEST(Bitmap, UnstorableFormatsAreRefused) {
  TBitmap b;
  Paint(b, {"RG"});
  for (TPixelFormat pf : {TPixelFormat::pf15bit, TPixelFormat::pf16bit, TPixelFormat::pfCustom}) {
    EXPECT_THAT([&] { b.SetPixelFormat(pf); },
                ThrowsMessage<EInvalidGraphic>(StrEq("Unsupported pixel format")));
    // A size of 0 bits marks a format that cannot be stored.
    EXPECT_EQ(BitsOfPixelFormat(pf), 0);
  }
  // The refusals came before any change to the pixels.
  EXPECT_EQ(Picture(b), (Rows{"RG"}));
}

// A bitmap whose every setting differs from a new bitmap's.
void MakeAssignSource(TBitmap& src) {
  src.Allocate(3, 2, TPixelFormat::pf4bit);
  src.SetPalette({Quad(0, 0, 0), Quad(255, 0, 0), Quad(128, 128, 128, 128)});
  // Red is exactly entry 1, so the pixel gets index 1, which the copy is checked against.
  src.Canvas().SetPixel(1, 1, clRed);
  src.SetTransparentColor(clRed);
  src.SetTransparent(true);
  src.SetHandleType(TBitmapHandleType::bmDIB);
}

TEST(Bitmap, AssignCopiesEverything) {
  TBitmap src;
  MakeAssignSource(src);
  TBitmap dst;
  int changes = 0;
  dst.OnChange = [&](TPersistent*) { ++changes; };
  dst.Assign(&src);
  // A single event for the whole copy, although size, palette, pixels and settings all change.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(dst.PixelFormat(), TPixelFormat::pf4bit);
  EXPECT_EQ(dst.GetPalette(), src.GetPalette());
  EXPECT_EQ(dst.TransparentColor(), clRed);
  EXPECT_TRUE(dst.Transparent());
  EXPECT_EQ(dst.HandleType(), TBitmapHandleType::bmDIB);
  EXPECT_EQ(dst.Width(), 3);
  EXPECT_EQ(dst.PixelIndex(1, 1), 1);
  // A copy, not a share.
  dst.Canvas().SetPixel(0, 0, clRed);
  EXPECT_EQ(src.PixelIndex(0, 0), 0);

  TBitmap mono;
  mono.Allocate(9, 1, TPixelFormat::pf1bit);
  dst.Assign(&mono);
  EXPECT_TRUE(dst.Monochrome());
  // Assigning replaces the settings too: the transparency from the first source does not survive
  // the second.
  EXPECT_FALSE(dst.Transparent());

  // Assigning null clears the bitmap back to the state of a new one.
  dst.Assign(nullptr);
  EXPECT_TRUE(dst.Empty());
  EXPECT_EQ(dst.PixelFormat(), TPixelFormat::pfDevice);
}

TEST(Bitmap, AssignFromABitmapNoLongerNeededMovesEverything) {
  // The same bitmap as a copy would give, and the source left empty.
  TBitmap src;
  MakeAssignSource(src);
  TBitmap copy;
  // The ordinary copy has to be made first, as the move below empties the source; it then serves
  // as the expected result.
  copy.Assign(&src);
  // Taken before the move so that the target can be shown to own this very buffer afterwards.
  const uint8_t* pixels = src.Bits();

  TBitmap dst;
  // The target starts with another size and format, so leftovers of its old contents would show in
  // the comparison.
  dst.Allocate(9, 9, TPixelFormat::pf24bit);
  int changes = 0, source_changes = 0;
  dst.OnChange = [&](TPersistent*) { ++changes; };
  src.OnChange = [&](TPersistent*) { ++source_changes; };
  dst.Assign(std::move(src));
  EXPECT_EQ(changes, 1);
  // Losing its contents is a change for the source as well, so its own handler is told once.
  EXPECT_EQ(source_changes, 1);
  EXPECT_EQ(dst.Bits(), pixels) << "moved, not copied";
  EXPECT_EQ(Picture(dst), Picture(copy));
  EXPECT_EQ(dst.PixelFormat(), copy.PixelFormat());
  EXPECT_EQ(dst.GetPalette(), copy.GetPalette());
  EXPECT_EQ(dst.TransparentColor(), clRed);
  EXPECT_TRUE(dst.Transparent());
  EXPECT_EQ(dst.HandleType(), TBitmapHandleType::bmDIB);
  EXPECT_EQ(dst.Stride(), copy.Stride());

  EXPECT_TRUE(src.Empty());
  EXPECT_EQ(src.PixelFormat(), TPixelFormat::pfDevice);
  EXPECT_EQ(src.HandleType(), TBitmapHandleType::bmDDB);
  EXPECT_TRUE(src.GetPalette().empty());
  EXPECT_FALSE(src.Transparent());
  EXPECT_EQ(src.TransparentColor(), clDefault);
  // The emptied source works as a new bitmap.
  src.SetSize(2, 2);
  EXPECT_EQ(src.Canvas().Pixel(1, 1), clWhite);
}

TEST(Bitmap, AdoptPixelsChecksTheBufferSize) {
  TBitmap b;
  // 5 pixels at 8 bits are padded to 8 bytes a row, so two rows need 16 bytes and 15 is one short.
  EXPECT_THAT([&] { b.AdoptPixels(5, 2, 8, {}, std::vector<uint8_t>(15)); },
              ThrowsMessage<EInvalidGraphic>(StrEq("Bitmap image is not valid")));
  // The buffer is more than large enough here; the 16-bit depth is what is refused.
  EXPECT_THAT([&] { b.AdoptPixels(5, 2, 16, {}, std::vector<uint8_t>(100)); },
              ThrowsMessage<EInvalidGraphic>(StrEq("Bitmap image is not valid")));
  EXPECT_TRUE(b.Empty());
  std::vector<uint8_t> px(16, 0);
  // With 8 bytes a row, byte 8 begins the second stored row.
  px[8] = 3;  // stored row 1 = picture row 0
  b.AdoptPixels(5, 2, 8, {}, std::move(px));
  EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf8bit);
  EXPECT_EQ(b.GetPalette().size(), 256u) << "a default palette when none is given";
  EXPECT_EQ(b.PixelIndex(0, 0), 3);
}

}  // namespace
}  // namespace fw
