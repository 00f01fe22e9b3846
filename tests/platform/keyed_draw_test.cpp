/*
 * Draws small pictures written as letters with the keyed stretch functions and compares what the
 * destination then holds, read back from its raw rows, with an expected letter picture. MakeBitmap
 * and Filled turn letters into pixel rows, and Picture turns rows back into letters, so both
 * directions rely on the same colour alphabet in ColorOf. PaddingBits is taken before and after a
 * draw to show writes past the last pixel of a row. Two tables drive the colour-format and
 * clipping cases, and later tests watch the canvases' handlers and lock count. The last group
 * paints a parent's background through fake controls that share one log, which shows the painting
 * order as well as the pixels.
 */
#include "platform/keyed_draw.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/bitmap.h"

namespace fw {
namespace {

using Rows = std::vector<std::string>;

// One letter per colour in the pictures below.
TColor ColorOf(char c) {
  switch (c) {
    case 'K': return clBlack;
    case 'R': return clRed;
    case 'G': return clLime;
    case 'B': return clBlue;
    case 'Y': return clYellow;
    case 'C': return clAqua;
    case 'M': return clFuchsia;
    case 'W': return clWhite;
    case 'g': return clGray;
  }
  // Only a letter outside the alphabet gets here. The failure is recorded and black returned, so
  // the test runs on and still reports its picture.
  ADD_FAILURE() << "no colour letter " << c;
  return clBlack;
}

// Inverse of ColorOf by trying its letters in turn. The string must list the same letters as the
// switch: one missing here would be read back as '?', the mark for a colour that no letter stands
// for.
char LetterOf(TColor c) {
  for (char l : std::string("KRGBYCMWg"))
    if (ColorOf(l) == c) return l;
  return '?';
}

// One entry per letter, in order, so a letter's position is its palette index. Repeated letters
// stay separate entries, which the tests on equal-coloured entries need, and an empty string gives
// an empty palette.
TPalette PaletteOf(const std::string& letters) {
  TPalette p;
  for (char l : letters) {
    const TColor c = ColorOf(l);
    p.push_back(TRGBQuad{GetBValue(c), GetGValue(c), GetRValue(c), 0});
  }
  return p;
}

// Unused bits of every row (padding, the reserved byte of 32-bit pixels) are
// filled with this pattern, so that reading them or writing them shows.
constexpr uint8_t kPattern = 0xA5;

// A bitmap from a picture. With a palette the letters are hexadecimal palette
// indices, without one they are colour letters.
std::unique_ptr<TBitmap> MakeBitmap(int bits, const Rows& rows, const std::string& palette = "") {
  // The first row sets the width, so there must be at least one row and the others must be as long
  // as it.
  const int32_t w = int32_t(rows[0].size()), h = int32_t(rows.size());
  const size_t stride = size_t(DibStride(uint64_t(w), bits));
  std::vector<uint8_t> pixels(stride * size_t(h), kPattern);
  for (int32_t y = 0; y < h; ++y) {
    // Rows are stored bottom-up: with h = 2, picture row 0 starts at byte 1 * stride and row 1 at
    // byte 0.
    uint8_t* row = pixels.data() + size_t(h - 1 - y) * stride;
    for (int32_t x = 0; x < w; ++x) {
      const char l = rows[size_t(y)][size_t(x)];
      if (bits <= 8) {
        // std::stoi throws on a character that is no hexadecimal digit, so a colour letter such as
        // 'R' given along with a palette ends the test.
        const int v = std::stoi(std::string(1, l), nullptr, 16);
        // The leftmost pixel sits in the highest bits of its byte. At 4 bits, x = 0 gives shift 4
        // and x = 1 gives 0; at 1 bit, x = 2 gives shift 5.
        const int shift = 8 - bits - (x * bits) % 8;
        uint8_t& b = row[(x * bits) / 8];
        // Clears just this pixel's bits before setting them, so neighbours already written and the
        // pattern in the unused bits of the last byte survive.
        b = uint8_t((b & ~(((1 << bits) - 1) << shift)) | (v << shift));
      } else {
        const TColor c = ColorOf(l);
        uint8_t* p = row + size_t(x) * (bits / 8);
        // Blue comes first in memory. At 32 bits p[3] is left alone and keeps kPattern, which a
        // colour comparison must ignore.
        p[0] = GetBValue(c);
        p[1] = GetGValue(c);
        p[2] = GetRValue(c);
      }
    }
  }
  auto bmp = std::make_unique<TBitmap>();
  bmp->AdoptPixels(w, h, bits, PaletteOf(palette), std::move(pixels));
  return bmp;
}

// Takes a colour letter for indexed formats too, and finds its index in the palette: 'G' in
// "KRGBY" is at 2, so the rows handed to MakeBitmap are made of '2'.
std::unique_ptr<TBitmap> Filled(int bits, int32_t w, int32_t h, char letter,
                                const std::string& palette = "") {
  if (bits > 8) return MakeBitmap(bits, Rows(size_t(h), std::string(size_t(w), letter)));
  const size_t at = palette.find(letter);
  // A letter that is not found gives npos, which fails this check as well. EXPECT is used because
  // ASSERT cannot return from a function with a result; index 0 then stands in so that a bitmap
  // still comes back.
  EXPECT_LT(at, size_t(16)) << letter << " is not in the palette " << palette;
  const char index = "0123456789abcdef"[at < 16 ? at : 0];
  return MakeBitmap(bits, Rows(size_t(h), std::string(size_t(w), index)), palette);
}

// The picture of a bitmap read from its raw rows, one colour letter a pixel.
Rows Picture(TBitmap& bmp) {
  const int bits = bmp.BitsPerPixel();
  const TPalette pal = bmp.GetPalette();
  Rows out;
  for (int32_t y = 0; y < bmp.Height(); ++y) {
    const uint8_t* row = bmp.ScanLine(y);
    std::string line;
    for (int32_t x = 0; x < bmp.Width(); ++x) {
      TColor c;
      if (bits <= 8) {
        // Same bit position as in MakeBitmap, here used to extract the index.
        const int shift = 8 - bits - (x * bits) % 8;
        const size_t i = (row[(x * bits) / 8] >> shift) & ((1 << bits) - 1);
        // An index past the palette becomes a colour without a letter, so it shows as '?' and
        // cannot pass for a real black pixel.
        c = i < pal.size() ? RGB(pal[i].red, pal[i].green, pal[i].blue) : TColor(0xDEAD);
      } else {
        const uint8_t* p = row + size_t(x) * (bits / 8);
        c = RGB(p[2], p[1], p[0]);
      }
      line += LetterOf(c);
    }
    out.push_back(line);
  }
  return out;
}

// The bits of every row that hold no pixel: they must never change.
std::vector<bool> PaddingBits(TBitmap& bmp) {
  const int bits = bmp.BitsPerPixel();
  std::vector<bool> out;
  for (int32_t y = 0; y < bmp.Height(); ++y) {
    const uint8_t* row = bmp.ScanLine(y);
    // Starts right after the last pixel's bits and counts from the high bit down, as the pixels
    // do. Five 4-bit pixels take 20 bits of a 32-bit row, which leaves 12 bits to compare.
    for (size_t bit = size_t(bmp.Width()) * bits; bit < bmp.Stride() * 8; ++bit)
      out.push_back((row[bit / 8] >> (7 - bit % 8)) & 1);
  }
  return out;
}

// The flag 0x02 goes into the top byte above blue, green and red. System colours are resolved
// first: clHighlight becomes blue D7, green 78, red 00, hence 0x02D77800.
TEST(PaletteRelative, TurnsIntoRgbAndAddsTheFlag) {
  EXPECT_EQ(PaletteRelative(clRed), 0x020000FFu);
  EXPECT_EQ(PaletteRelative(clWhite), 0x02FFFFFFu);
  EXPECT_EQ(PaletteRelative(clBtnFace), 0x02F0F0F0u);
  EXPECT_EQ(PaletteRelative(clHighlight), 0x02D77800u);
}

// One draw, with the coordinates in the order StretchDrawKeyed takes them: destination position
// and size, then source position and size.
struct DrawCase {
  const char* name;
  int src_bits;
  std::string src_palette;  // empty: true colour letters
  // Hexadecimal palette indices when src_palette is set; dst follows dst_palette in the same way.
  Rows src;
  // clNone draws without a key, and clDefault takes the colour of the source's bottom-left pixel.
  TColor key;
  int dst_bits;
  std::string dst_palette;
  Rows dst;
  int32_t dx, dy, dw, dh, sx, sy, sw, sh;
  // Colour letters for indexed destinations too, since Picture looks the indices up.
  Rows expected;
};

// Stretching picks the source pixel under the centre of the destination pixel. In
// EightBitStretchedOntoThirtyTwo 2 columns go onto 3: column 0 maps to 0.5 * 2 / 3 = 0.33, column
// 1 to 1.5 * 2 / 3 = 1 and column 2 to 1.67, hence "RWW". Rounding the left edge down would give
// "RRW". A key match leaves the destination pixel as it was: in DefaultKeyIsBottomLeftPixel the
// key is yellow, so that one pixel stays lime.
const DrawCase kDrawCases[] = {
    {"NoKeyCopiesWholeStretched", 24, "", {"RG", "BY"}, clNone, 24, "", {"KKKK", "KKKK", "KKKK", "KKKK"},
     0, 0, 4, 4, 0, 0, 0, 0, {"RRGG", "RRGG", "BBYY", "BBYY"}},
    {"KeyRedShowsCanvasOnLeft", 24, "", {"RB"}, clRed, 24, "", {"GGGG", "GGGG"},
     0, 0, 4, 2, 0, 0, 2, 1, {"GGBB", "GGBB"}},
    {"DoublingEveryPixelWithKey", 24, "", {"RBY", "BRY"}, clBlue, 32, "", {"GGGGGG", "GGGGGG", "GGGGGG", "GGGGGG"},
     0, 0, 6, 4, 0, 0, 3, 2, {"RRGGYY", "RRGGYY", "GGRRYY", "GGRRYY"}},
    {"ZeroDestinationSizeIsBitmapSize", 24, "", {"RB", "YC"}, clNone, 24, "", {"KKKK", "KKKK", "KKKK", "KKKK"},
     1, 1, 0, 0, 0, 0, 0, 0, {"KKKK", "KRBK", "KYCK", "KKKK"}},
    {"NegativeDestinationSizeIsBitmapSize", 24, "", {"RB"}, clNone, 24, "", {"KKK"},
     1, 0, -3, -1, 0, 0, 0, 0, {"KRB"}},
    {"SourceRectanglePicksPart", 24, "", {"RBY", "CMW"}, clNone, 24, "", {"KKK", "KKK"},
     0, 0, 3, 2, 1, 1, 1, 1, {"MMM", "MMM"}},
    {"DefaultKeyIsBottomLeftPixel", 24, "", {"RB", "YR"}, clDefault, 24, "", {"GG", "GG"},
     0, 0, 0, 0, 0, 0, 0, 0, {"RB", "GR"}},
    {"SystemColourKeyTurnsIntoRgb", 24, "", {"WR"}, clWindow, 24, "", {"GG"},
     0, 0, 2, 1, 0, 0, 2, 1, {"GR"}},
    {"PaletteRelativeKeyComparesAsRgb", 24, "", {"WR"}, PaletteRelative(clRed), 24, "", {"GG"},
     0, 0, 2, 1, 0, 0, 2, 1, {"WG"}},
    // The reserved byte of the source holds a pattern: it must not spoil the match.
    {"ThirtyTwoBitSourceIgnoresReservedByte", 32, "", {"RBR"}, clRed, 24, "", {"GGG"},
     0, 0, 3, 1, 0, 0, 3, 1, {"GBG"}},
    // A black-and-white bitmap is keyed on its key colour like any other.
    {"MonochromeWhiteKeyLeavesOutWhite", 1, "KW", {"01", "10"}, clWhite, 24, "", {"GG", "GG"},
     0, 0, 2, 2, 0, 0, 2, 2, {"KG", "GK"}},
    {"MonochromeBlackKeyLeavesOutBlack", 1, "KW", {"01", "10"}, clBlack, 24, "", {"GG", "GG"},
     0, 0, 2, 2, 0, 0, 2, 2, {"GW", "WG"}},
    {"MonochromeOtherKeyLeavesOutNothing", 1, "KW", {"01", "10"}, clRed, 24, "", {"GG", "GG"},
     0, 0, 2, 2, 0, 0, 2, 2, {"KW", "WK"}},
    {"MonochromeDefaultKeyIsBottomLeftPixel", 1, "KW", {"00", "10"}, clDefault, 24, "", {"GG", "GG"},
     0, 0, 2, 2, 0, 0, 2, 2, {"KK", "GK"}},
    {"MonochromeWithoutKeyCopiesWhite", 1, "KW", {"01"}, clNone, 24, "", {"GG"},
     0, 0, 2, 1, 0, 0, 2, 1, {"KW"}},
    {"OneBitColouredPaletteUsesKey", 1, "RW", {"0110"}, clRed, 24, "", {"GGGG"},
     0, 0, 4, 1, 0, 0, 4, 1, {"GWWG"}},
    // Two entries of the key colour: colours are compared, not indices.
    {"EightBitEveryEntryOfKeyColourLeftOut", 8, "RBR", {"012", "210"}, clRed, 24, "", {"GGG", "GGG"},
     0, 0, 3, 2, 0, 0, 3, 2, {"GBG", "GBG"}},
    {"EightBitIndexBeyondPaletteIsBlack", 8, "RB", {"0f1"}, clRed, 32, "", {"GGG"},
     0, 0, 3, 1, 0, 0, 3, 1, {"GKB"}},
    {"EightBitStretchedOntoThirtyTwo", 8, "KRGBYCMW", {"17", "25"}, clBlack, 32, "", {"ggg", "ggg", "ggg"},
     0, 0, 3, 3, 0, 0, 2, 2, {"RWW", "GCC", "GCC"}},
    {"FourBitOddWidth", 4, "KRGBYCMW", {"12345", "67012"}, clBlack, 24, "", {"ggggg", "ggggg"},
     0, 0, 5, 2, 0, 0, 5, 2, {"RGBYC", "MWgRG"}},
    {"FourBitSourceShiftedByOne", 4, "KRGBYCMW", {"1234"}, clGreen, 24, "", {"gggg"},
     1, 0, 3, 1, 1, 0, 3, 1, {"gGBY"}},
    {"OntoEightBitDestination", 24, "", {"RBY"}, clBlue, 8, "KRGBY", {"000"},
     0, 0, 3, 1, 0, 0, 3, 1, {"RKY"}},
    {"OntoFourBitDestinationOddPixels", 8, "RBY", {"012"}, clBlue, 4, "KRGBY", {"00000"},
     1, 0, 3, 1, 0, 0, 3, 1, {"KRKYK"}},
    {"OntoMonochromeDestination", 24, "", {"WKRW"}, clRed, 1, "KW", {"0000"},
     0, 0, 4, 1, 0, 0, 4, 1, {"WKKW"}},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DrawCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const DrawCase& c, std::ostream* os) { *os << c.name; }

class StretchDrawKeyedCases : public ::testing::TestWithParam<DrawCase> {};

TEST_P(StretchDrawKeyedCases, DrawsExpectedPicture) {
  const DrawCase& c = GetParam();
  auto src = MakeBitmap(c.src_bits, c.src, c.src_palette);
  auto dst = MakeBitmap(c.dst_bits, c.dst, c.dst_palette);
  // Taken before the draw, because it is the reference for the comparison after it.
  const std::vector<bool> padding = PaddingBits(*dst);
  StretchDrawKeyed(dst->Canvas(), *src, c.key, c.dx, c.dy, c.dw, c.dh, c.sx, c.sy, c.sw, c.sh);
  EXPECT_EQ(Picture(*dst), c.expected);
  EXPECT_EQ(PaddingBits(*dst), padding);
  EXPECT_EQ(Picture(*src), Picture(*MakeBitmap(c.src_bits, c.src, c.src_palette)))
      << "the source must not change";
}

// The case name becomes part of the test name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, StretchDrawKeyedCases, ::testing::ValuesIn(kDrawCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StretchDrawKeyedRect, TakesSourceRectangleAndDestinationSize) {
  auto src = MakeBitmap(24, {"RBY"});
  auto dst = Filled(24, 4, 2, 'G');
  // The right and bottom edges of the source rectangle are exclusive: (1, 0, 3, 1) is the 2 x 1
  // part "BY". Its rows are doubled at column 1, and yellow, the key, leaves lime in column 2.
  StretchDrawKeyedRect(dst->Canvas(), 1, 0, 2, 2, Rect(1, 0, 3, 1), *src, clYellow);
  EXPECT_EQ(Picture(*dst), (Rows{"GBGG", "GBGG"}));
}

TEST(StretchDrawKeyed, EmptyBitmapDrawsNothing) {
  TBitmap empty;
  auto dst = Filled(24, 2, 2, 'G');
  int changes = 0;
  // Counts change notices: an empty source must end the draw before the destination announces a
  // change, not merely leave the pixels alone.
  dst->Canvas().OnChanging = [&](TPersistent*) { ++changes; };
  StretchDrawKeyed(dst->Canvas(), empty, clRed, 0, 0, 2, 2, 0, 0, 0, 0);
  EXPECT_EQ(Picture(*dst), (Rows{"GG", "GG"}));
  EXPECT_EQ(changes, 0);
}

// The result is composed before it reaches the destination, so a bitmap can
// be drawn onto itself: every pixel is read from the picture as it was.
TEST(StretchDrawKeyed, OntoOwnCanvasReadsOriginalPicture) {
  auto bmp = MakeBitmap(24, {"RGBY"});
  // Copying in place from left to right would read pixels already overwritten and give "RRRR".
  StretchDrawKeyed(bmp->Canvas(), *bmp, clNone, 1, 0, 4, 1, 0, 0, 4, 1);
  EXPECT_EQ(Picture(*bmp), (Rows{"RRGB"}));

  auto keyed = MakeBitmap(24, {"RGBY"});
  // The blue source pixel would land on column 3, so the yellow that was there stays.
  StretchDrawKeyed(keyed->Canvas(), *keyed, clBlue, 1, 0, 4, 1, 0, 0, 4, 1);
  EXPECT_EQ(Picture(*keyed), (Rows{"RRGY"}));
}

// Destination 5 x 4 of black; source 3 x 2. Pictures after drawing without a
// key; with key lime the lime pixels stay black.
struct ClipCase {
  const char* name;
  int32_t dx, dy, dw, dh, sx, sy, sw, sh;
  Rows expected;
};

// The letters follow from the 3 x 2 source "RGB", "YCM". With NegativeOffsets, canvas pixel (0, 0)
// is source pixel (1, 1), so the top row starts "CM". The huge values need sums wider than 32
// bits: INT32_MIN + INT32_MAX ends at -1, left of the canvas, while INT32_MAX + INT32_MAX would
// wrap. In HugeSourceAfterOrigin even the first pixel's centre lies about 214 million columns into
// the source, far past the bitmap, so nothing is drawn.
const ClipCase kClipCases[] = {
    {"NegativeOffsets", -1, -1, 3, 2, 0, 0, 3, 2, {"CMKKK", "KKKKK", "KKKKK", "KKKKK"}},
    {"PastRightAndBottom", 3, 3, 3, 2, 0, 0, 3, 2, {"KKKKK", "KKKKK", "KKKKK", "KKKRG"}},
    {"AllEdgesAtOnce", -1, -1, 8, 6, 0, 0, 3, 2, {"RRGGB", "RRGGB", "YYCCM", "YYCCM"}},
    {"WhollyLeft", -10, 0, 3, 2, 0, 0, 3, 2, {"KKKKK", "KKKKK", "KKKKK", "KKKKK"}},
    {"WhollyBelow", 0, 4, 3, 2, 0, 0, 3, 2, {"KKKKK", "KKKKK", "KKKKK", "KKKKK"}},
    {"HugeSizeEndsLeftOfCanvas", INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0, 0, 3, 2,
     {"KKKKK", "KKKKK", "KKKKK", "KKKKK"}},
    {"HugeOffsetAndSize", INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, 0, 0, 3, 2,
     {"KKKKK", "KKKKK", "KKKKK", "KKKKK"}},
    {"HugeSizeFromOnePixel", -2, -2, INT32_MAX, INT32_MAX, 1, 0, 1, 1,
     {"GGGGG", "GGGGG", "GGGGG", "GGGGG"}},
    {"SourcePartlyOutsideLeavesCanvas", 0, 0, 5, 4, -1, -1, 5, 4,
     {"KKKKK", "KRGBK", "KYCMK", "KKKKK"}},
    {"HugeSourceBeforeBitmap", 0, 0, 5, 4, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX,
     {"KKKKK", "KKKKK", "KKKKK", "KKKKK"}},
    {"HugeSourceAfterOrigin", 0, 0, 5, 4, 1, 0, INT32_MAX, INT32_MAX,
     {"KKKKK", "KKKKK", "KKKKK", "KKKKK"}},
};

struct ClipFormat {
  int bits;
  std::string palette;
};

TEST(StretchDrawKeyed, ClipsToDestinationWithoutWritingOutside) {
  // Both palettes hold black and the six source colours, so an indexed destination can show the
  // expected letters exactly.
  const ClipFormat formats[] = {{32, ""}, {24, ""}, {8, "KRGBYCM"}, {4, "KRGBYCM"}};
  for (const ClipFormat& f : formats) {
    for (const ClipCase& c : kClipCases) {
      for (const TColor key : {clNone, clLime}) {
        SCOPED_TRACE(std::string(c.name) + " onto " + std::to_string(f.bits) + " bits" +
                     (key == clNone ? "" : ", keyed"));
        // New bitmaps for each combination, so no draw starts from the result of another.
        auto src = MakeBitmap(24, {"RGB", "YCM"});
        auto dst = Filled(f.bits, 5, 4, 'K', f.palette);
        const std::vector<bool> padding = PaddingBits(*dst);
        StretchDrawKeyed(dst->Canvas(), *src, key, c.dx, c.dy, c.dw, c.dh, c.sx, c.sy, c.sw, c.sh);
        Rows expected = c.expected;
        // Lets one table serve both keys: with lime as the key, HugeSizeFromOnePixel expects a
        // wholly black canvas.
        if (key != clNone)
          for (std::string& row : expected)
            for (char& l : row)
              if (l == 'G') l = 'K';
        EXPECT_EQ(Picture(*dst), expected);
        EXPECT_EQ(PaddingBits(*dst), padding);
      }
    }
  }
}

TEST(MaskedStretchBlt, LooksUpIndexedSourceInGivenPalette) {
  auto src = MakeBitmap(8, {"01"}, "RB");
  const TPalette swapped = PaletteOf("BR");
  auto dst = Filled(24, 2, 1, 'G');
  // The key is compared with the colour found in the given palette. Index 0 is blue in the swapped
  // one and is left out, and index 1 is drawn red. With nullptr below, the source's own palette
  // applies and the result is reversed.
  MaskedStretchBlt(dst->Canvas(), 0, 0, 2, 1, *src, 0, 0, 2, 1, &swapped, clBlue);
  EXPECT_EQ(Picture(*dst), (Rows{"GR"}));

  auto own = Filled(24, 2, 1, 'G');
  MaskedStretchBlt(own->Canvas(), 0, 0, 2, 1, *src, 0, 0, 2, 1, nullptr, clBlue);
  EXPECT_EQ(Picture(*own), (Rows{"RG"}));
}

TEST(MaskedStretchBlt, NonPositiveSizesDrawNothing) {
  auto src = MakeBitmap(24, {"RB"});
  // Destination width and height, then source width and height. Here a size of 0 or less draws
  // nothing, whereas StretchDrawKeyed takes it as the bitmap's size. The key is yellow, which the
  // source lacks, so keying cannot be what leaves the picture unchanged.
  const int32_t sizes[][4] = {{0, 1, 2, 1}, {2, -1, 2, 1}, {2, 1, 0, 1}, {2, 1, 2, -5}};
  for (const auto& s : sizes) {
    auto dst = Filled(24, 2, 1, 'G');
    MaskedStretchBlt(dst->Canvas(), 0, 0, s[0], s[1], *src, 0, 0, s[2], s[3], nullptr, clYellow);
    EXPECT_EQ(Picture(*dst), (Rows{"GG"}));
  }
}

// An indexed destination that shares the source's colours keeps the indices,
// even for entries of the same colour.
TEST(MaskedStretchBlt, SamePaletteKeepsIndices) {
  auto src = MakeBitmap(8, {"0123"}, "RBRY");
  auto dst = MakeBitmap(8, {"0000"}, "RBRY");
  MaskedStretchBlt(dst->Canvas(), 0, 0, 4, 1, *src, 0, 0, 4, 1, nullptr, clYellow);
  // Entries 0 and 2 are both red. Matching by colour could turn index 2 into 0, so a 2 here shows
  // that the index itself was copied. Pixel 3 has the key colour and keeps the destination's 0.
  EXPECT_EQ(dst->ScanLine(0)[2], 2);
  EXPECT_EQ(dst->ScanLine(0)[3], 0);
}

TEST(StretchDrawKeyed, DetachesHandlerAndLocksDuringDrawAndRestoresAfter) {
  // Drawing with and without a key must both keep these rules.
  for (const TColor key : {clNone, clRed}) {
    SCOPED_TRACE(key == clNone ? "no key" : "keyed");
    auto src = MakeBitmap(24, {"RB"});
    auto dst = Filled(24, 2, 1, 'G');
    int source_changes = 0;
    src->Canvas().OnChanging = [&](TPersistent*) { ++source_changes; };
    bool detached = false;
    int lock_count = -1, dest_changing = 0, dest_changed = 0;
    // Runs in the middle of the draw and so can observe the source's temporary state. The start
    // values false and -1 make the checks fail if it is never called.
    dst->Canvas().OnChanging = [&](TPersistent*) {
      ++dest_changing;
      detached = !src->Canvas().OnChanging;
      lock_count = src->Canvas().LockCount();
    };
    dst->Canvas().OnChange = [&](TPersistent*) { ++dest_changed; };

    StretchDrawKeyed(dst->Canvas(), *src, key, 0, 0, 2, 1, 0, 0, 2, 1);

    EXPECT_TRUE(detached);
    EXPECT_EQ(lock_count, 1);
    // One notice before and one after the whole draw, not one for each row or pixel.
    EXPECT_EQ(dest_changing, 1);
    EXPECT_EQ(dest_changed, 1);
    EXPECT_EQ(src->Canvas().LockCount(), 0);
    EXPECT_EQ(source_changes, 0);
    ASSERT_TRUE(src->Canvas().OnChanging);
    // Called by hand to prove that the handler put back is the one set above and not just some
    // non-empty function.
    src->Canvas().OnChanging(src.get());
    EXPECT_EQ(source_changes, 1);
  }
}

TEST(StretchDrawKeyed, RestoresHandlerAndLockWhenDrawingThrows) {
  for (const TColor key : {clNone, clRed}) {
    SCOPED_TRACE(key == clNone ? "no key" : "keyed");
    auto src = MakeBitmap(24, {"RB"});
    auto dst = Filled(24, 2, 1, 'G');
    int source_changes = 0;
    src->Canvas().OnChanging = [&](TPersistent*) { ++source_changes; };
    // Throws while the source is locked and its handler detached, so both must be restored during
    // unwinding.
    dst->Canvas().OnChanging = [](TPersistent*) { throw std::runtime_error("refused"); };

    EXPECT_THROW(StretchDrawKeyed(dst->Canvas(), *src, key, 0, 0, 2, 1, 0, 0, 2, 1),
                 std::runtime_error);

    EXPECT_EQ(src->Canvas().LockCount(), 0);
    EXPECT_TRUE(src->Canvas().TryLock()) << "the canvas must be unlocked";
    // Balances the successful TryLock above.
    src->Canvas().Unlock();
    ASSERT_TRUE(src->Canvas().OnChanging);
    src->Canvas().OnChanging(src.get());
    EXPECT_EQ(source_changes, 1);
    EXPECT_EQ(Picture(*dst), (Rows{"GG"})) << "a refused change leaves the destination as it was";
  }
}

TEST(PaintTarget, CopyRectStaysInsideNarrowedClip) {
  auto src = MakeBitmap(24, {"RB", "YC"});
  auto dst = Filled(24, 6, 4, 'K');
  // The clip is given relative to the new origin, so (0, 0, 3, 2) at (2, 1) covers canvas columns
  // 2 to 4 and rows 1 to 2.
  const PaintTarget inner =
      PaintTarget::Whole(dst->Canvas()).Narrowed(TPoint{2, 1}, Rect(0, 0, 3, 2));
  // Clipping must not change the scale. The 8 x 8 target is four times the source, and local
  // columns 0, 1 and 2 are its columns 2, 3 and 4, which map to source columns 0, 0 and 1: "RRB".
  inner.CopyRect(Rect(-2, -2, 6, 6), *src, Rect(0, 0, 2, 2));
  EXPECT_EQ(Picture(*dst), (Rows{"KKKKKK", "KKRRBK", "KKRRBK", "KKKKKK"}));

  inner.FillRect(Rect(-100, -100, 100, 100), clLime);
  EXPECT_EQ(Picture(*dst), (Rows{"KKKKKK", "KKGGGK", "KKGGGK", "KKKKKK"}));
}

// A control for the background painting, recording every call.
class FakeControl : public PaintableControl {
 public:
  // The log is borrowed and must outlive the control.
  FakeControl(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}

  PaintableControl* Parent() override { return parent; }
  TRect BoundsRect() override { return bounds; }
  TRect ClientRect() override { return Rect(0, 0, bounds.Width(), bounds.Height()); }
  bool Visible() override { return visible; }
  bool Windowless() override { return windowless; }
  int ControlCount() override { return int(children.size()); }
  PaintableControl* Controls(int index) override { return children[size_t(index)]; }
  void SetPaintCopy(bool on) override { paint_copy = on; }

  // Both fill far beyond the control: the target's clip keeps them in.
  void EraseBackground(const PaintTarget& target) override {
    Record("erase");
    target.FillRect(Rect(-1000, -1000, 1000, 1000), background);
  }
  void Paint(const PaintTarget& target) override {
    // Recorded before the throw, so the log also shows a call that failed.
    Record("paint");
    if (throws) throw std::runtime_error("paint failed");
    if (fill != clNone) target.FillRect(Rect(-1000, -1000, 1000, 1000), fill);
    // The column is in the control's own coordinates, so its place on the canvas shows whether the
    // origin was shifted correctly.
    if (mark_column >= 0) target.FillRect(Rect(mark_column, -1000, mark_column + 1, 1000), clYellow);
  }

  FakeControl* parent = nullptr;
  // Not owned; the order is the painting order, and an index decides which siblings count as
  // earlier.
  std::vector<PaintableControl*> children;
  TRect bounds;
  bool visible = true;
  bool windowless = true;
  bool paint_copy = false;
  bool throws = false;
  TColor background = clGray;
  TColor fill = clNone;  // clNone: Paint fills nothing
  int mark_column = -1;

 private:
  void Record(const char* what) {
    // The suffix shows that SetPaintCopy(true) came before the call, which the flag's final value
    // could not tell.
    log_->push_back(name_ + ":" + what + (paint_copy ? " copy" : ""));
  }
  std::string name_;
  std::vector<std::string>* log_;
};

// A parent of 12 x 8 with a gray background and a yellow column at x 6; in
// painting order: A (windowless), W (windowed), H (hidden), F (far away),
// then the two controls under test, B and later L, and E at the parent's edge.
class PaintParentBackgroundTest : public ::testing::Test {
 protected:
  // W and H have the same bounds as B. If either were painted into B's background, its colour
  // would cover the whole expected picture.
  void SetUp() override {
    parent.bounds = Rect(0, 0, 12, 8);
    parent.mark_column = 6;
    Child(a, Rect(1, 1, 5, 5), clRed);
    Child(w, Rect(3, 2, 9, 6), clBlue);
    w.windowless = false;
    Child(h, Rect(3, 2, 9, 6), clFuchsia);
    h.visible = false;
    Child(f, Rect(10, 0, 12, 2), clAqua);
    Child(b, Rect(3, 2, 9, 6), clAqua);
    Child(l, Rect(4, 3, 8, 5), clWhite);
    Child(e, Rect(10, 6, 14, 10), clWhite);
  }
  // Links both ways and appends, so the order of these calls is the painting order the tests rely
  // on.
  void Child(FakeControl& c, const TRect& bounds, TColor fill) {
    c.parent = &parent;
    c.bounds = bounds;
    c.fill = fill;
    parent.children.push_back(&c);
  }

  // Shared by the controls, so it gives the order of calls across them.
  std::vector<std::string> log;
  FakeControl parent{"parent", &log};
  FakeControl a{"A", &log}, w{"W", &log}, h{"H", &log}, f{"F", &log}, b{"B", &log},
      l{"L", &log}, e{"E", &log};
};

TEST_F(PaintParentBackgroundTest, LaterControlShowsEarlierOverlappingOne) {
  auto canvas = Filled(24, 6, 4, 'K');
  PaintParentBackground(b, canvas->Canvas());
  // B starts at (3, 2). A ends at (5, 5), so it covers B's columns 0 and 1 in rows 0 to 2, and the
  // parent's column 6 is B's column 3. F does not touch B, and L comes later, so neither is in the
  // log.
  EXPECT_EQ(Picture(*canvas), (Rows{"RRgYgg", "RRgYgg", "RRgYgg", "gggYgg"}));
  EXPECT_EQ(log, (std::vector<std::string>{"parent:erase copy", "parent:paint copy", "A:paint copy"}));
  EXPECT_FALSE(parent.paint_copy);
  EXPECT_FALSE(a.paint_copy);
}

TEST_F(PaintParentBackgroundTest, EarlierControlDoesNotShowLaterOne) {
  auto canvas = Filled(24, 4, 4, 'K');
  PaintParentBackground(a, canvas->Canvas());
  // A spans the parent's columns 1 to 4, so the yellow column 6 is outside, and B, which overlaps
  // it, comes later.
  EXPECT_EQ(Picture(*canvas), (Rows{"gggg", "gggg", "gggg", "gggg"}));
  EXPECT_EQ(log, (std::vector<std::string>{"parent:erase copy", "parent:paint copy"}));
}

TEST_F(PaintParentBackgroundTest, ParentPaintsOnlyInsideItsClientArea) {
  auto canvas = Filled(24, 4, 4, 'K');
  PaintParentBackground(e, canvas->Canvas());
  // E starts at (10, 6) and the parent ends at (12, 8), so just a 2 x 2 corner gets the background
  // and the rest of the canvas stays black.
  EXPECT_EQ(Picture(*canvas), (Rows{"ggKK", "ggKK", "KKKK", "KKKK"}));
}

TEST_F(PaintParentBackgroundTest, PaintsAtTargetOrigin) {
  auto canvas = Filled(24, 8, 5, 'K');
  const PaintTarget target = PaintTarget::Whole(canvas->Canvas()).Narrowed(TPoint{1, 1}, Rect(0, 0, 6, 4));
  PaintParentBackground(b, target);
  // The picture of B from the first test, moved by (1, 1); the black frame shows that the target's
  // clip held.
  EXPECT_EQ(Picture(*canvas),
            (Rows{"KKKKKKKK", "KRRgYggK", "KRRgYggK", "KRRgYggK", "KgggYggK"}));
}

TEST_F(PaintParentBackgroundTest, ClearsPaintCopyWhenSiblingThrows) {
  a.throws = true;
  auto canvas = Filled(24, 6, 4, 'K');
  // The flag must be cleared on the way out of an exception too, or the controls would stay in
  // copy mode for their later painting.
  EXPECT_THROW(PaintParentBackground(b, canvas->Canvas()), std::runtime_error);
  EXPECT_EQ(log, (std::vector<std::string>{"parent:erase copy", "parent:paint copy", "A:paint copy"}));
  EXPECT_FALSE(parent.paint_copy);
  EXPECT_FALSE(a.paint_copy);
}

TEST_F(PaintParentBackgroundTest, NoParentPaintsNothing) {
  FakeControl orphan{"orphan", &log};
  orphan.bounds = Rect(0, 0, 3, 3);
  auto canvas = Filled(24, 3, 3, 'K');
  // With a null Parent there is nothing to paint, so the canvas stays as it was and no control is
  // called.
  PaintParentBackground(orphan, canvas->Canvas());
  EXPECT_EQ(Picture(*canvas), (Rows{"KKK", "KKK", "KKK"}));
  EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace fw
