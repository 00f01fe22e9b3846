// Reduction of a whole bitmap to the indexed image the frame encoder reads,
// checked through the BMP file that the reduce command writes of it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "color/reduce.h"
#include "platform/bitmap.h"
#include "platform/bmp_file.h"
#include "platform/errors.h"
#include "platform/platform_test_util.h"
#include "platform/ui_hooks.h"

namespace fw {
namespace {

using ::testing::ElementsAre;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// A parsed BMP file image, checked for the plain layout.
struct Bmp {
  BitmapFileHeader file;
  BitmapInfoHeader info;
  // One entry per possible index, filled by Parse; it stays empty for depths above 8 bits.
  std::vector<TRGBQuad> table;
  // The whole file from its first byte, so file offsets such as bfOffBits index it directly.
  std::vector<uint8_t> bytes;

  // Bytes per row, filler included: 5 pixels at 8 bits take 8 bytes.
  size_t Stride() const { return size_t(DibStride(uint64_t(info.biWidth), info.biBitCount)); }
  // Byte of memory row y (0 = bottom) at offset i.
  uint8_t RowByte(uint32_t y, size_t i) const { return bytes[file.bfOffBits + y * Stride() + i]; }
  // Takes x as a byte offset, so it suits 8-bit files only; at 4 bits one byte holds two pixels.
  TRGBQuad EntryAt(uint32_t y, uint32_t x) const { return table[RowByte(y, x)]; }
};

// The BMP file of an image, as the reduce command writes it.
TMemoryStream BmpOf(const IndexedImage& image) {
  TMemoryStream stream;
  WriteBmp(stream, image);
  return stream;
}

// Splits the written file into headers, table and raw bytes, and checks the layout facts that hold
// at each depth. It returns a value, so it can only use EXPECT checks: a failed one is reported
// and parsing goes on.
Bmp Parse(const IndexedImage& image) {
  Bmp bmp;
  bmp.bytes = BmpOf(image).CopyBytes();
  EXPECT_GE(bmp.bytes.size(), 54u);
  // The check above does not stop the function, and the two decoders need 14 + 40 = 54 bytes. A
  // shorter file comes back with an empty table.
  if (bmp.bytes.size() < 54) return bmp;
  bmp.file = DecodeFileHeader(bmp.bytes.data());
  bmp.info = DecodeInfoHeader(bmp.bytes.data() + 14);
  // 8 bits give 256 entries and pixel data at 54 + 1024 = 1078; 4 bits give 16 entries and an
  // offset of 118; above 8 bits there is no table.
  const size_t entries = bmp.info.biBitCount <= 8 ? size_t(1) << bmp.info.biBitCount : 0;
  EXPECT_EQ(bmp.file.bfType, 0x4D42);
  EXPECT_EQ(bmp.file.bfOffBits, 54 + 4 * entries);
  EXPECT_EQ(bmp.info.biSize, 40u);
  EXPECT_EQ(bmp.info.biCompression, 0u);
  // Nothing may follow the last row. The height is used as a positive row count, which is the
  // bottom-up form.
  EXPECT_EQ(bmp.bytes.size(), bmp.file.bfOffBits + bmp.Stride() * uint32_t(bmp.info.biHeight));
  for (size_t i = 0; i < entries; ++i) {
    const uint8_t* q = bmp.bytes.data() + 54 + 4 * i;
    bmp.table.push_back(TRGBQuad{q[0], q[1], q[2], q[3]});
  }
  return bmp;
}

// The entry a colour should have in a table. The fourth byte is 0, so comparing with it also
// checks that the reserved byte is clear.
TRGBQuad Quad(TColor c) { return TRGBQuad{GetBValue(c), GetGValue(c), GetRValue(c), 0}; }

// A true-colour bitmap from top-down rows of colours.
void Fill(TBitmap& bitmap, TPixelFormat pf, const std::vector<std::vector<TColor>>& rows) {
  // Needs at least one row, and no row shorter than the first, whose length becomes the width.
  const int32_t height = int32_t(rows.size()), width = int32_t(rows[0].size());
  bitmap.Allocate(width, height, pf);
  // Every format but pf32bit is written with three bytes per pixel, pfDevice included.
  const int bytes = pf == TPixelFormat::pf32bit ? 4 : 3;
  for (int32_t y = 0; y < height; ++y) {
    // Fetched anew for each row, because ScanLine counts from the top while memory rows run from
    // the bottom, and rows may end in filler.
    uint8_t* p = bitmap.ScanLine(y);
    for (int32_t x = 0; x < width; ++x, p += bytes) {
      p[0] = GetBValue(rows[y][x]);
      p[1] = GetGValue(rows[y][x]);
      p[2] = GetRValue(rows[y][x]);
      if (bytes == 4) p[3] = 0x5A;  // alpha is not a colour
    }
  }
}

// Records the user interface calls made while it lives. The hooks capture this, so the object must
// stay where it is until its destructor puts empty hooks back. Use one at a time: a second would
// replace the first one's hooks, and the end of either clears them.
class UiRecorder {
 public:
  UiRecorder() {
    SetUiHooks(UiHooks{[this](const std::string& text) { events_.push_back("message: " + text); },
                       [this] { events_.push_back("cursor"); }});
  }
  ~UiRecorder() { SetUiHooks(UiHooks{}); }
  const std::vector<std::string>& Events() const { return events_; }

 private:
  // Messages and cursor calls share one list, so a test can check their order as well as their
  // presence.
  std::vector<std::string> events_;
};

TEST(ReduceBitmapTest, EightBitBitmapIsSavedUnchangedWithItsPalette) {
  TBitmap bitmap;
  bitmap.Allocate(3, 2, TPixelFormat::pf8bit);
  TPalette palette(256);
  palette[0] = Quad(RGB(1, 2, 3));
  palette[7] = Quad(RGB(250, 128, 9));
  palette[200] = Quad(RGB(0, 255, 77));
  bitmap.SetPalette(palette);
  const uint8_t indices[2][3] = {{7, 200, 0}, {200, 7, 7}};
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x) bitmap.ScanLine(y)[x] = indices[y][x];

  TMemoryStream saved;
  bitmap.SaveToStream(saved);
  // The default reduction at 8 bits leaves an 8-bit bitmap alone, so the file must match the
  // bitmap's own saved form byte for byte, filler and unused palette entries included.
  const IndexedImage image = ReduceBitmap(bitmap, TPixelFormat::pf8bit, kDefaultReduction);
  EXPECT_EQ(BmpOf(image).Bytes(), saved.Bytes());
  const Bmp bmp = Parse(image);
  EXPECT_EQ(bmp.table[7], palette[7]);
  EXPECT_EQ(bmp.table[200], palette[200]);
  EXPECT_EQ(bmp.RowByte(1, 1), 200);  // top row, memory row 1
}

// Widths 1 to 5: the 8-bit rows are (width + 3) and not 3 bytes, their
// filler zero, and the bitmap is left as it was.
TEST(ReduceBitmapTest, TrueColourToEightBitDib) {
  // Five colours are far below 256, so the histogram method must give each pixel back exactly.
  const TColor palette[5] = {RGB(255, 0, 0), RGB(0, 200, 0), RGB(7, 7, 7), RGB(1, 2, 250),
                             RGB(255, 255, 255)};
  for (int32_t width = 1; width <= 5; ++width) {
    std::vector<std::vector<TColor>> rows(3, std::vector<TColor>(size_t(width)));
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < width; ++x) rows[y][x] = palette[(x * 3 + y * 2) % 5];
    TBitmap bitmap;
    Fill(bitmap, TPixelFormat::pf24bit, rows);
    // Saved before the reduction and compared with a second save afterwards, to show that the
    // source is only read.
    TMemoryStream before;
    bitmap.SaveToStream(before);

    const IndexedImage image = ReduceBitmap(bitmap, TPixelFormat::pf8bit, ReductionMethod::ReduceHistogram);
    EXPECT_EQ(image.bits, 8);
    EXPECT_EQ(image.palette.size(), 256u);
    const Bmp bmp = Parse(image);
    EXPECT_EQ(bmp.file.bfOffBits, 1078u);
    EXPECT_EQ(bmp.file.bfSize, bmp.bytes.size());
    EXPECT_EQ(bmp.info.biWidth, width);
    EXPECT_EQ(bmp.info.biHeight, 3);
    EXPECT_EQ(bmp.info.biPlanes, 1);
    EXPECT_EQ(bmp.info.biBitCount, 8);
    EXPECT_EQ(bmp.info.biClrImportant, 0u);
    EXPECT_EQ(bmp.table.size(), 256u);
    // For width 5 each row takes 8 bytes, so the file has 1078 + 24 = 1102.
    EXPECT_EQ(bmp.bytes.size(), 1078u + 3u * ((uint32_t(width) + 3) & ~3u));
    for (int32_t y = 0; y < 3; ++y) {
      // The rows were given top-down but the file stores them bottom-up: picture row 0 is memory
      // row 2.
      const uint32_t memory_row = uint32_t(2 - y);
      for (int32_t x = 0; x < width; ++x) {
        EXPECT_EQ(bmp.EntryAt(memory_row, uint32_t(x)), Quad(rows[y][x])) << width << ": " << x << "," << y;
      }
      for (size_t i = size_t(width); i < bmp.Stride(); ++i) EXPECT_EQ(bmp.RowByte(memory_row, i), 0);
    }
    TMemoryStream after;
    bitmap.SaveToStream(after);
    EXPECT_EQ(after.Bytes(), before.Bytes()) << "the bitmap itself is not touched";
  }
}

// With at most 256 colours the histogram method keeps every colour exactly.
TEST(ReduceBitmapTest, AtMost256ColoursKeptExactly) {
  std::vector<std::vector<TColor>> rows(16, std::vector<TColor>(19));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 19; ++x) {
      // 16 x 19 is 304 pixels, so k runs through all 256 values and then repeats 48 of them. Red
      // equals k, which makes the 256 colours distinct: exactly the limit.
      const int k = (y * 19 + x) % 256;
      rows[y][x] = RGB(uint8_t(k), uint8_t(k * 5), uint8_t(255 - k));
    }
  TBitmap bitmap;
  Fill(bitmap, TPixelFormat::pf24bit, rows);
  const Bmp bmp = Parse(ReduceBitmap(bitmap, TPixelFormat::pf8bit, kDefaultReduction));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 19; ++x)
      ASSERT_EQ(bmp.EntryAt(uint32_t(15 - y), uint32_t(x)), Quad(rows[y][x])) << x << "," << y;
}

struct MethodCase {
  ReductionMethod method;
  // The biClrImportant value expected in the header of the reduced image.
  uint32_t clr_important;
};

class ReduceMethodTest : public ::testing::TestWithParam<MethodCase> {};

// The picture has four pixels but three distinct colours, since red occurs twice. The median cut
// reports the entries it produced, hence its 3.
TEST_P(ReduceMethodTest, ColoursImportantPerMethod) {
  TBitmap bitmap;
  Fill(bitmap, TPixelFormat::pf24bit,
       {{RGB(255, 0, 0), RGB(0, 255, 0)}, {RGB(0, 0, 255), RGB(255, 0, 0)}});
  const Bmp bmp = Parse(ReduceBitmap(bitmap, TPixelFormat::pf8bit, GetParam().method));
  EXPECT_EQ(bmp.info.biBitCount, 8);
  EXPECT_EQ(bmp.file.bfOffBits, 1078u);
  EXPECT_EQ(bmp.info.biClrImportant, GetParam().clr_important);
}

TEST_P(ReduceMethodTest, EveryByteIsWrittenWhateverTheMemoryHeld) {
  // 3 pixels wide: one byte of filler per 8-bit row. Reduced twice, each time
  // into memory that held other bytes: the same image, the filler 0.
  TBitmap bitmap;
  Fill(bitmap, TPixelFormat::pf24bit,
       {{RGB(255, 0, 0), RGB(0, 255, 0), RGB(9, 9, 9)}, {RGB(0, 0, 255), RGB(255, 0, 0), RGB(90, 9, 0)}});
  const size_t size = 1078 + 2 * 4;
  // The size is that of the two padded 8-bit rows. The fill differs between the two runs, so a
  // byte the reduction left unwritten could show up as a difference between the images.
  test::DirtyFreedMemory(2 * 4, 0xEE);
  const Bmp first = Parse(ReduceBitmap(bitmap, TPixelFormat::pf8bit, GetParam().method));
  test::DirtyFreedMemory(2 * 4, 0x11);
  const Bmp second = Parse(ReduceBitmap(bitmap, TPixelFormat::pf8bit, GetParam().method));
  EXPECT_EQ(first.bytes, second.bytes);
  ASSERT_EQ(first.bytes.size(), size);
  EXPECT_EQ(first.RowByte(0, 3), 0);
  EXPECT_EQ(first.RowByte(1, 3), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Methods, ReduceMethodTest,
    ::testing::Values(MethodCase{ReductionMethod::ReduceHistogram, 0},
                      MethodCase{ReductionMethod::ReduceMedianCut, 3},
                      MethodCase{ReductionMethod::ReduceFixed784, 224},
                      MethodCase{ReductionMethod::ReduceFixed666, 216},
                      MethodCase{ReductionMethod::ReduceChannelCycle, 0},
                      MethodCase{ReductionMethod::ReduceGrey, 0}));

// Device-dependent, 32-bit and indexed bitmaps are reduced like the 24-bit
// bitmap of the same colours.
TEST(ReduceBitmapTest, OtherFormatsAreCapturedAt24BitsFirst) {
  const std::vector<std::vector<TColor>> rows = {{RGB(10, 20, 30), RGB(200, 100, 0), RGB(10, 20, 30)},
                                                 {RGB(0, 0, 0), RGB(255, 255, 255), RGB(200, 100, 0)}};
  TBitmap reference;
  Fill(reference, TPixelFormat::pf24bit, rows);
  // Comparing whole files covers header, palette order and indices together. For the 32-bit bitmap
  // it also shows that the 0x5A alpha bytes from Fill have no influence.
  TMemoryStream expected = BmpOf(ReduceBitmap(reference, TPixelFormat::pf8bit, ReductionMethod::ReduceMedianCut));
  for (TPixelFormat pf : {TPixelFormat::pfDevice, TPixelFormat::pf32bit}) {
    TBitmap bitmap;
    Fill(bitmap, pf, rows);
    EXPECT_EQ(BmpOf(ReduceBitmap(bitmap, TPixelFormat::pf8bit, ReductionMethod::ReduceMedianCut)).Bytes(),
              expected.Bytes());
  }

  // An 8-bit bitmap with the grey method is reduced too, through its palette.
  TBitmap indexed;
  indexed.Allocate(2, 1, TPixelFormat::pf8bit);
  TPalette palette(256);
  palette[3] = Quad(RGB(255, 0, 0));
  palette[9] = Quad(RGB(0, 0, 255));
  indexed.SetPalette(palette);
  indexed.ScanLine(0)[0] = 3;
  indexed.ScanLine(0)[1] = 9;
  // Unlike the default method, an explicit grey reduction does not keep the old indices 3 and 9.
  // The new index is the grey level itself: pure red becomes 76, and entry 76 is (76, 76, 76).
  const Bmp grey = Parse(ReduceBitmap(indexed, TPixelFormat::pf8bit, ReductionMethod::ReduceGrey));
  EXPECT_EQ(grey.RowByte(0, 0), 76);
  EXPECT_EQ(grey.RowByte(0, 1), 28);
  EXPECT_EQ(grey.table[76], (TRGBQuad{76, 76, 76, 0}));
}

TEST(ReduceBitmapTest, OneAndFourBitsTakeTheNearestFixedColours) {
  TBitmap bitmap;
  Fill(bitmap, TPixelFormat::pf24bit,
       {{RGB(250, 10, 10), RGB(100, 100, 100), RGB(200, 200, 200), RGB(0, 0, 140), RGB(20, 240, 230)}});

  // Five pixels at 4 bits fill two and a half bytes. The first pixel of a pair takes the high
  // half, so 9 and 8 give 0x98, the lone 14 gives 0xE0, and one filler byte completes the row of
  // 4.
  const Bmp four = Parse(ReduceBitmap(bitmap, TPixelFormat::pf4bit, kDefaultReduction));
  EXPECT_EQ(four.info.biBitCount, 4);
  ASSERT_EQ(four.table.size(), 16u);
  EXPECT_EQ(four.table[7], Quad(clSilver));
  EXPECT_EQ(four.table[8], Quad(clGray));
  EXPECT_EQ(four.table[9], Quad(clRed));
  // Red 9, grey 8, silver 7, navy 4, aqua 14, packed two to a byte.
  EXPECT_THAT(std::vector<uint8_t>(four.bytes.begin() + 118, four.bytes.end()),
              ElementsAre(0x98, 0x74, 0xE0, 0x00));

  // Bright red turns black here: its squared channel distance is 62700 to black but 120075 to
  // white. The last colour, light aqua, is nearer to white, 56075 against 110900.
  const Bmp one = Parse(ReduceBitmap(bitmap, TPixelFormat::pf1bit, kDefaultReduction));
  EXPECT_EQ(one.info.biBitCount, 1);
  EXPECT_THAT(one.table, ElementsAre(TRGBQuad{0, 0, 0, 0}, TRGBQuad{255, 255, 255, 0}));
  // Black, black, white, black, white in the top bits of the first byte.
  EXPECT_EQ(one.RowByte(0, 0), 0b00101000);
}

// The 24-bit rows every method reads, from an indexed bitmap.
TEST(CaptureRgb24Test, TwentyFourBitsFromAnIndexedBitmap) {
  TBitmap bitmap;
  bitmap.Allocate(2, 2, TPixelFormat::pf4bit);
  TPalette palette(16);
  palette[1] = Quad(RGB(9, 8, 7));
  palette[2] = Quad(RGB(200, 0, 100));
  bitmap.SetPalette(palette);
  // Both pixels of a row share one byte, the left one in the high half.
  bitmap.ScanLine(0)[0] = 0x12;  // top row: entries 1, 2
  bitmap.ScanLine(1)[0] = 0x21;
  const std::vector<uint8_t> rows = CaptureRgb24(bitmap);
  ASSERT_EQ(rows.size(), 16u);  // two rows of 6 bytes, each padded to 8
  // Memory row 0 is the bottom row: entries 2, 1.
  EXPECT_THAT(std::vector<uint8_t>(rows.begin(), rows.begin() + 6), ElementsAre(100, 0, 200, 7, 8, 9));
  // Offset 8 is the start of the second memory row, the top of the picture. Bytes 6 and 7 are
  // filler and are not checked.
  EXPECT_THAT(std::vector<uint8_t>(rows.begin() + 8, rows.begin() + 14), ElementsAre(7, 8, 9, 100, 0, 200));
}

TEST(ReduceBitmapTest, UnsupportedFormatShowsMessageThenAbortsSilently) {
  TBitmap bitmap;
  // A valid one-pixel picture, so the refusal can only come from the requested format.
  Fill(bitmap, TPixelFormat::pf24bit, {{RGB(1, 2, 3)}});
  // A true-colour picture is no reduction: 24 bits is refused as well, also
  // for a bitmap that has that format already.
  for (TPixelFormat pf : {TPixelFormat::pf16bit, TPixelFormat::pf15bit, TPixelFormat::pf32bit,
                          TPixelFormat::pfCustom, TPixelFormat::pfDevice, TPixelFormat::pf24bit}) {
    // A new recorder for each format, so the events below belong to this pass alone. The cursor
    // call must come before the message, and EAbort ends the call after both.
    UiRecorder ui;
    EXPECT_THROW(ReduceBitmap(bitmap, pf, kDefaultReduction), EAbort);
    EXPECT_THAT(ui.Events(), ElementsAre("cursor", "message: Function not yet implemented"));
  }
}

TEST(ReduceBitmapTest, EmptyBitmapIsNotValid) {
  UiRecorder ui;
  TBitmap empty;
  EXPECT_THAT([&] { ReduceBitmap(empty, TPixelFormat::pf8bit, kDefaultReduction); },
              ThrowsMessage<EInvalidGraphic>(StrEq("Bitmap image is not valid")));
  TBitmap no_rows;
  no_rows.Allocate(4, 0, TPixelFormat::pf24bit);
  // Both the picture and the format are unacceptable here. EInvalidGraphic rather than EAbort
  // shows that the size is checked before the format.
  EXPECT_THAT([&] { ReduceBitmap(no_rows, TPixelFormat::pf16bit, kDefaultReduction); },
              ThrowsMessage<EInvalidGraphic>(StrEq("Bitmap image is not valid")));
  // Neither call got as far as the cursor or the message.
  EXPECT_TRUE(ui.Events().empty());
}

TEST(PrepareInfoHeaderTest, BitsSizesAndHeaderLengths) {
  TBitmap bitmap;
  Fill(bitmap, TPixelFormat::pf24bit, {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}});
  struct Case {
    TPixelFormat pf;
    uint16_t bits;
    uint32_t image_size;
    uint32_t header_size;
  };
  // The returned length is 40 plus 4 bytes per palette entry: 16 entries give 104. The image size
  // is two padded rows: 5 pixels at 24 bits take 15 bytes, padded to 16, so 32. The 16-bit request
  // yields a 24-bit header instead of an error; ReduceBitmap is what refuses that format.
  for (const Case& c : {Case{TPixelFormat::pf1bit, 1, 8, 48}, Case{TPixelFormat::pf4bit, 4, 8, 104},
                        Case{TPixelFormat::pf8bit, 8, 16, 1064}, Case{TPixelFormat::pf24bit, 24, 32, 40},
                        Case{TPixelFormat::pf16bit, 24, 32, 40}}) {
    BitmapInfoHeader h;
    // Preset to a wrong value, so the zero expected below must have been written by the call.
    h.biClrUsed = 99;
    EXPECT_EQ(PrepareInfoHeader(bitmap, h, c.pf), c.header_size);
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 5);
    EXPECT_EQ(h.biHeight, 2);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, c.bits);
    EXPECT_EQ(h.biSizeImage, c.image_size);
    EXPECT_EQ(h.biClrUsed, 0u);
  }
}

}  // namespace
}  // namespace fw
