// JPEG pictures: decoding (colour spaces, progressive files, hostile data),
// encoding, the bitmap hand-over and the file helpers.
#include "platform/jpeg.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>
// After jpeglib.h: which messages exist depends on its configuration.
#include <jerror.h>
#include <unistd.h>

#include "platform/bitmap.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/stream.h"
#include "platform_test_util.h"

namespace fw {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

// The start of the message of a libjpeg failure: its code, then its text.
std::string JpegError(int code) { return "JPEG error #" + std::to_string(code) + ": "; }

// A 24-bit picture (at most 48 x 48) with smooth gradients, as photographs
// have; JPEG keeps them within a few levels at quality 100.
std::unique_ptr<TBitmap> Gradient(int32_t w, int32_t h) {
  auto b = std::make_unique<TBitmap>();
  b->Allocate(w, h, TPixelFormat::pf24bit);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      b->Canvas().SetPixel(x, y, RGB(uint8_t(40 + x * 4), uint8_t(60 + y * 4), uint8_t(128 + x - y)));
  return b;
}

int MaxChannelError(TBitmap& a, TBitmap& b) {
  int worst = 0;
  for (int32_t y = 0; y < a.Height(); ++y)
    for (int32_t x = 0; x < a.Width(); ++x) {
      const TColor p = a.PixelColor(x, y), q = b.PixelColor(x, y);
      worst = std::max({worst, std::abs(GetRValue(p) - GetRValue(q)),
                        std::abs(GetGValue(p) - GetGValue(q)), std::abs(GetBValue(p) - GetBValue(q))});
    }
  return worst;
}

std::vector<uint8_t> Encoded(TJPEGImage& jpeg) {
  TMemoryStream s;
  jpeg.SaveToStream(s);
  return s.Bytes();
}

// Test-side encoder straight on libjpeg, for inputs TJPEGImage never writes
// (grayscale, CMYK, YCCK, progressive). The inputs are valid, so libjpeg's
// default error handling is never reached.
std::vector<uint8_t> LibjpegEncode(int w, int h, int components, J_COLOR_SPACE in_space,
                                   J_COLOR_SPACE file_space, bool progressive,
                                   const std::vector<uint8_t>& samples) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buf, &size);
  c.image_width = JDIMENSION(w);
  c.image_height = JDIMENSION(h);
  c.input_components = components;
  c.in_color_space = in_space;
  jpeg_set_defaults(&c);
  jpeg_set_colorspace(&c, file_space);
  jpeg_set_quality(&c, 100, TRUE);
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(samples.data() + size_t(c.next_scanline) * w * components);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<uint8_t> out(buf, buf + size);
  jpeg_destroy_compress(&c);
  std::free(buf);
  return out;
}

std::unique_ptr<TJPEGImage> Decode(const std::vector<uint8_t>& bytes) {
  auto jpeg = std::make_unique<TJPEGImage>();
  TMemoryStream s(bytes);
  jpeg->LoadFromStream(s);
  return jpeg;
}

// ---- round trips -----------------------------------------------------------

TEST(JpegRoundTrip, QualityHundredKeepsSizeAndPixelsClose) {
  // Odd sizes: rows padded to 4 bytes, partial 16x16 blocks at the edges.
  auto source = Gradient(37, 23);
  TJPEGImage jpeg;
  jpeg.Assign(source.get());
  EXPECT_EQ(jpeg.CompressionQuality(), 100);
  const std::vector<uint8_t> bytes = Encoded(jpeg);

  TMemoryStream in(bytes);
  in.SetPosition(in.Size());
  in.Write("tail", 4);  // bytes after the picture stay unread
  in.SetPosition(0);
  TJPEGImage back;
  test::DirtyFreedMemory(DibStride(37, 24) * 23);
  back.LoadFromStream(in);
  EXPECT_EQ(in.Position(), bytes.size());
  ASSERT_EQ(back.Width(), 37);
  ASSERT_EQ(back.Height(), 23);
  EXPECT_EQ(back.Bitmap().BitsPerPixel(), 24);
  EXPECT_LE(MaxChannelError(*source, back.Bitmap()), 6);
  // The padding after each row's 111 bytes is 0, not what the memory held.
  EXPECT_EQ(test::RowPadding(back.Bitmap()), std::vector<uint8_t>(23, 0));
}

TEST(JpegRoundTrip, IndexedBitmapIsEncodedThroughItsPalette) {
  // 4 bits a pixel, two halves of palette colours. Chroma is smoothed across
  // the border, so only pixels at least four columns away from it are compared.
  TBitmap source;
  source.Allocate(48, 16, TPixelFormat::pf4bit);
  TPalette pal(16);
  pal[1] = TRGBQuad{0, 0, 200, 0};    // red
  pal[2] = TRGBQuad{200, 100, 0, 0};  // orange-blue
  source.SetPalette(pal);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 48; ++x)
      source.Canvas().SetPixel(x, y, x < 24 ? RGB(200, 0, 0) : RGB(0, 100, 200));
  ASSERT_EQ(source.BitsPerPixel(), 4);
  ASSERT_EQ(source.PixelIndex(0, 0), 1);
  ASSERT_EQ(source.PixelIndex(47, 0), 2);

  TJPEGImage jpeg;
  jpeg.Assign(&source);
  EXPECT_EQ(jpeg.Bitmap().BitsPerPixel(), 24);
  auto back = Decode(Encoded(jpeg));
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 48; ++x) {
      if (x >= 20 && x < 28) continue;
      const TColor want = x < 24 ? RGB(200, 0, 0) : RGB(0, 100, 200);
      const TColor got = back->Bitmap().PixelColor(x, y);
      EXPECT_NEAR(GetRValue(got), GetRValue(want), 4) << x << "," << y;
      EXPECT_NEAR(GetGValue(got), GetGValue(want), 4) << x << "," << y;
      EXPECT_NEAR(GetBValue(got), GetBValue(want), 4) << x << "," << y;
    }
}

TEST(JpegRoundTrip, WritesBaselineAtTheChosenQuality) {
  auto source = Gradient(16, 16);
  TJPEGImage jpeg;
  jpeg.Assign(source.get());
  // Reads the markers and the luminance quantisation table back with libjpeg.
  auto inspect = [](const std::vector<uint8_t>& bytes, bool& progressive, int& max_q) {
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, bytes.data(), bytes.size());
    jpeg_read_header(&d, TRUE);
    progressive = d.progressive_mode;
    max_q = 0;
    for (int i = 0; i < DCTSIZE2; ++i) max_q = std::max<int>(max_q, d.quant_tbl_ptrs[0]->quantval[i]);
    jpeg_destroy_decompress(&d);
  };
  bool progressive = true;
  int max_q = 0;
  inspect(Encoded(jpeg), progressive, max_q);
  EXPECT_FALSE(progressive);
  EXPECT_EQ(max_q, 1);  // quality 100: every step is 1
  jpeg.SetCompressionQuality(50);
  inspect(Encoded(jpeg), progressive, max_q);
  EXPECT_GT(max_q, 1);
  jpeg.SetCompressionQuality(500);
  EXPECT_EQ(jpeg.CompressionQuality(), 100);
}

TEST(JpegRoundTrip, EmptyPictureDoesNotEncode) {
  TJPEGImage jpeg;
  TMemoryStream s;
  EXPECT_THAT([&] { jpeg.SaveToStream(s); },
              ThrowsMessage<EJPEG>(testing::StartsWith(JpegError(JERR_EMPTY_IMAGE))));
  EXPECT_EQ(s.Size(), 0u);
}

// ---- colour spaces and progressive files ------------------------------------

TEST(JpegDecode, GrayscaleBecomesEqualRgb) {
  std::vector<uint8_t> gray(24 * 8);
  for (size_t i = 0; i < gray.size(); ++i) gray[i] = uint8_t((i % 24) * 10);
  auto jpeg = Decode(LibjpegEncode(24, 8, 1, JCS_GRAYSCALE, JCS_GRAYSCALE, false, gray));
  ASSERT_EQ(jpeg->Width(), 24);
  ASSERT_EQ(jpeg->Bitmap().BitsPerPixel(), 24);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 24; ++x) {
      const TColor c = jpeg->Bitmap().PixelColor(x, y);
      EXPECT_EQ(GetRValue(c), GetGValue(c));
      EXPECT_EQ(GetGValue(c), GetBValue(c));
      EXPECT_NEAR(GetRValue(c), x * 10, 3) << x << "," << y;
    }
}

TEST(JpegDecode, CmykAndYcckBecomeRgb) {
  // libjpeg marks CMYK files with an Adobe marker, which means inverted
  // samples (255 = no ink): the colour is channel x key / 255.
  struct Case {
    uint8_t c, m, y, k;
    TColor expected;
  };
  const Case cases[] = {
      {255, 0, 0, 255, RGB(255, 0, 0)},
      {0, 255, 255, 255, RGB(0, 255, 255)},
      {255, 255, 255, 128, RGB(128, 128, 128)},
      {200, 100, 50, 255, RGB(200, 100, 50)},
  };
  for (J_COLOR_SPACE space : {JCS_CMYK, JCS_YCCK}) {
    for (const Case& c : cases) {
      std::vector<uint8_t> samples;
      for (int i = 0; i < 16 * 16; ++i) samples.insert(samples.end(), {c.c, c.m, c.y, c.k});
      auto jpeg = Decode(LibjpegEncode(16, 16, 4, JCS_CMYK, space, false, samples));
      const TColor got = jpeg->Bitmap().PixelColor(7, 7);
      EXPECT_NEAR(GetRValue(got), GetRValue(c.expected), 3) << space;
      EXPECT_NEAR(GetGValue(got), GetGValue(c.expected), 3) << space;
      EXPECT_NEAR(GetBValue(got), GetBValue(c.expected), 3) << space;
    }
  }
}

std::vector<uint8_t> RgbSamples(TBitmap& b) {
  std::vector<uint8_t> s;
  for (int32_t y = 0; y < b.Height(); ++y)
    for (int32_t x = 0; x < b.Width(); ++x) {
      const TColor c = b.PixelColor(x, y);
      s.insert(s.end(), {GetRValue(c), GetGValue(c), GetBValue(c)});
    }
  return s;
}

TEST(JpegDecode, ProgressiveMatchesBaseline) {
  auto source = Gradient(40, 30);
  const auto samples = RgbSamples(*source);
  auto baseline = Decode(LibjpegEncode(40, 30, 3, JCS_RGB, JCS_YCbCr, false, samples));
  auto progressive = Decode(LibjpegEncode(40, 30, 3, JCS_RGB, JCS_YCbCr, true, samples));
  ASSERT_EQ(progressive->Width(), 40);
  ASSERT_EQ(progressive->Height(), 30);
  EXPECT_LE(MaxChannelError(baseline->Bitmap(), progressive->Bitmap()), 2);
  EXPECT_LE(MaxChannelError(*source, progressive->Bitmap()), 6);
}

// ---- hostile data ------------------------------------------------------------

// Offset of the first byte after marker 0xFF <marker> and its length field.
size_t FindMarker(const std::vector<uint8_t>& b, uint8_t marker) {
  for (size_t i = 2; i + 1 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == marker) return i;
  return std::string::npos;
}

std::vector<uint8_t> SmallJpeg() {
  auto source = Gradient(32, 32);
  TJPEGImage jpeg;
  jpeg.Assign(source.get());
  return Encoded(jpeg);
}

TEST(JpegHostile, BadDataRaisesLibjpegCode) {
  const std::vector<uint8_t> good = SmallJpeg();
  const size_t sos = FindMarker(good, 0xDA);
  const size_t sof = FindMarker(good, 0xC0);
  ASSERT_NE(sos, std::string::npos);
  ASSERT_NE(sof, std::string::npos);

  std::vector<uint8_t> huge = good;  // SOF0: length, precision, height, width
  huge[sof + 5] = 0xFD;
  huge[sof + 6] = 0xE8;  // height 65000
  huge[sof + 7] = 0xFD;
  huge[sof + 8] = 0xE8;  // width 65000
  // Within the pixel limit, but the data holds only 32 x 32 pixels: it
  // fails at the first missing data, before the picture's memory is taken.
  std::vector<uint8_t> big = good;
  big[sof + 5] = 0x32;
  big[sof + 6] = 0xC8;  // height 13000
  big[sof + 7] = 0x32;
  big[sof + 8] = 0xC8;  // width 13000
  std::vector<uint8_t> zero_width = good;
  zero_width[sof + 7] = 0;
  zero_width[sof + 8] = 0;

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int code;
  };
  const Case cases[] = {
      {"empty", {}, JERR_INPUT_EMPTY},
      {"not a JPEG", {'G', 'I', 'F', '8', '9', 'a', 0, 0}, JERR_NO_SOI},
      {"cut in the headers", std::vector<uint8_t>(good.begin(), good.begin() + 40), JWRN_JPEG_EOF},
      {"cut in the image data", std::vector<uint8_t>(good.begin(), good.begin() + sos + 40),
       JWRN_JPEG_EOF},
      {"declared 13000 x 13000", big, JWRN_HIT_MARKER},
      {"declared zero width", zero_width, JERR_EMPTY_IMAGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TJPEGImage jpeg;
    auto picture = Gradient(3, 2);
    jpeg.Assign(picture.get());
    TMemoryStream s(c.bytes);
    EXPECT_THAT([&] { jpeg.LoadFromStream(s); }, ThrowsMessage<EJPEG>(testing::StartsWith(JpegError(c.code))));
    // The picture it held stays.
    EXPECT_EQ(jpeg.Width(), 3);
    EXPECT_EQ(jpeg.Height(), 2);
    EXPECT_EQ(s.Position(), 0u);
  }
  // A size past the pixel limit is refused from the header, by name.
  std::vector<uint8_t> past = good;
  past[sof + 5] = 0x40;
  past[sof + 6] = 0x00;  // height 16384
  past[sof + 7] = 0x40;
  past[sof + 8] = 0x00;  // width 16384
  for (const auto& [bytes, message] :
       {std::pair{huge, "Picture too large: 65000 x 65000 pixels (at most 178956970 pixels)"},
        std::pair{past, "Picture too large: 16384 x 16384 pixels (at most 178956970 pixels)"}}) {
    SCOPED_TRACE(message);
    TJPEGImage jpeg;
    TMemoryStream s(bytes);
    EXPECT_THAT([&] { jpeg.LoadFromStream(s); }, ThrowsMessage<EInvalidGraphic>(StrEq(message)));
  }
}

TEST(JpegHostile, EveryCutRaises) {
  // Down to the missing end-of-image marker: the decoder reads ahead to the
  // next marker, so the last scanlines are never known to be complete.
  const std::vector<uint8_t> good = SmallJpeg();
  for (size_t n = 0; n < good.size(); ++n) {
    TJPEGImage jpeg;
    TMemoryStream s(std::vector<uint8_t>(good.begin(), good.begin() + n));
    EXPECT_THROW(jpeg.LoadFromStream(s), EJPEG) << n;
  }
  EXPECT_NO_THROW(Decode(good));
}

TEST(JpegHostile, FlippedBytesDecodeOrRaise) {
  // Whatever the damage, the outcome is a picture of the declared size or
  // an EJPEG; the sanitizer build watches the memory accesses.
  const std::vector<uint8_t> good = SmallJpeg();
  std::mt19937 rng(1234);
  for (int round = 0; round < 400; ++round) {
    std::vector<uint8_t> bad = good;
    for (int k = 0; k < 3; ++k) bad[rng() % bad.size()] ^= uint8_t(1 + rng() % 255);
    TJPEGImage jpeg;
    TMemoryStream s(bad);
    try {
      jpeg.LoadFromStream(s);
      EXPECT_FALSE(jpeg.Empty());
      EXPECT_EQ(jpeg.Bitmap().BitsPerPixel(), 24);
    } catch (const EJPEG&) {
    }
  }
}

// A progressive file whose first scan is repeated: libjpeg only warns about
// the bogus progression, so the scan count is what stops it.
std::vector<uint8_t> RepeatFirstScan(int copies) {
  auto source = Gradient(16, 16);
  const std::vector<uint8_t> prog =
      LibjpegEncode(16, 16, 3, JCS_RGB, JCS_YCbCr, true, RgbSamples(*source));
  const size_t sos = FindMarker(prog, 0xDA);
  // The scan runs to the next marker that is not a stuffed 0xFF00 or RSTn.
  size_t end = sos + 2 + ((prog[sos + 2] << 8) | prog[sos + 3]);
  while (!(prog[end] == 0xFF && prog[end + 1] != 0x00 && (prog[end + 1] & 0xF8) != 0xD0)) ++end;
  std::vector<uint8_t> out(prog.begin(), prog.begin() + sos);
  for (int i = 0; i < copies; ++i) out.insert(out.end(), prog.begin() + sos, prog.begin() + end);
  out.insert(out.end(), prog.begin() + end, prog.end());
  return out;
}

TEST(JpegHostile, RepeatedScansStopAtTheLimit) {
  EXPECT_NO_THROW(Decode(RepeatFirstScan(3)));
  EXPECT_THAT([] { Decode(RepeatFirstScan(TJPEGImage::kMaxScans + 1)); },
              ThrowsMessage<EJPEG>(testing::StartsWith(JpegError(JERR_BAD_PROGRESSION))));
}

// ---- the bitmap hand-over ----------------------------------------------------

TEST(JpegBitmap, BitmapAssignTakesTheDecodedPicture) {
  auto jpeg = Decode(SmallJpeg());
  TBitmap b;
  b.Assign(jpeg.get());
  ASSERT_EQ(b.Width(), 32);
  ASSERT_EQ(b.Height(), 32);
  EXPECT_EQ(b.BitsPerPixel(), 24);
  EXPECT_EQ(MaxChannelError(b, jpeg->Bitmap()), 0);
}

TEST(JpegBitmap, DrawStretchesThePicture) {
  TBitmap two;
  two.Allocate(2, 1, TPixelFormat::pf24bit);
  two.Canvas().SetPixel(0, 0, clRed);
  two.Canvas().SetPixel(1, 0, clBlue);
  TJPEGImage jpeg;
  jpeg.Assign(&two);

  TBitmap canvas;
  canvas.Allocate(6, 3, TPixelFormat::pf24bit);
  canvas.Canvas().SetBrushColor(clLime);
  canvas.Canvas().FillRect(Rect(0, 0, 6, 3));
  canvas.Canvas().StretchDraw(Rect(1, 1, 5, 3), jpeg);
  const char* expected[] = {"GGGGGG", "GRRBBG", "GRRBBG"};
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 6; ++x) {
      const TColor want = expected[y][x] == 'R' ? clRed : expected[y][x] == 'B' ? clBlue : clLime;
      EXPECT_EQ(canvas.PixelColor(x, y), want) << x << "," << y;
    }
}

TEST(JpegBitmap, SizeIsThatOfTheData) {
  TJPEGImage jpeg;
  EXPECT_THAT([&] { jpeg.SetWidth(5); },
              ThrowsMessage<EInvalidGraphicOperation>(StrEq("Cannot change the size of a JPEG image")));
}

// ---- file helpers ------------------------------------------------------------

class JpegFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("framewell_jpeg_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  std::filesystem::path dir_;
};

TEST_F(JpegFiles, WriteThenReadGivesThePicture) {
  auto source = Gradient(20, 10);
  WriteJpegFile(Path("pic.jpg"), *source, 100);
  TBitmap back;
  ReadJpegFile(Path("pic.jpg"), back);
  ASSERT_EQ(back.Width(), 20);
  EXPECT_EQ(back.BitsPerPixel(), 24);
  EXPECT_LE(MaxChannelError(*source, back), 6);
}

TEST_F(JpegFiles, FailedWriteKeepsTheOldFile) {
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  WriteFileAtomic(Path("pic.jpg"), old);
  TBitmap empty;
  EXPECT_THAT([&] { WriteJpegFile(Path("pic.jpg"), empty, 100); },
              ThrowsMessage<EJPEG>(testing::StartsWith(JpegError(JERR_EMPTY_IMAGE))));
  EXPECT_EQ(ReadWholeFile(Path("pic.jpg")), old);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
}

TEST_F(JpegFiles, MissingOrBrokenFiles) {
  TBitmap out;
  EXPECT_THAT([&] { ReadJpegFile(Path("none.jpg"), out); },
              ThrowsMessage<EFOpenError>(StrEq("Cannot open file " + Path("none.jpg") + ": No such file or directory")));
  WriteFileAtomic(Path("text.jpg"), std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'});
  EXPECT_THAT([&] { ReadJpegFile(Path("text.jpg"), out); },
              ThrowsMessage<EJPEG>(StrEq(JpegError(JERR_NO_SOI) + "Not a JPEG file: starts with 0x68 0x65")));
}

}  // namespace
}  // namespace fw
