// Icon pictures: BMP-type images of every depth with their AND mask,
// 32-bit alpha, PNG-type images, the choice among several images, drawing
// with transparency, and hostile files.
#include "platform/icon.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>

#include <random>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/dib.h"
#include "platform/errors.h"
#include "platform/stream.h"

namespace fw {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

// ---- fixture builders ----------------------------------------------------------

// Pictures are written one character a pixel: '.' is transparent (AND mask
// set), a letter is a colour of kLetters; an indexed image's palette holds the
// colours in that order, so the letter's position is the pixel's index.
constexpr const char* kLetters = "KWRGBYCM";
const TColor kLetterColors[] = {clBlack, clWhite, clRed, clLime, clBlue, clYellow, clAqua, clFuchsia};

TColor LetterColor(char c) { return kLetterColors[std::string(kLetters).find(c)]; }

using Picture = std::vector<std::string>;

// One image of an icon file in BMP form: the info header with the doubled
// height, the colour table, the colour rows and the AND-mask rows, bottom-up.
// alpha, when given, is the alpha of every non-transparent pixel of a 32-bit
// image (transparent ones get 0).
std::vector<uint8_t> BmpImage(const Picture& pic, int bits, int alpha = -1, bool with_mask = true) {
  const int32_t w = int32_t(pic[0].size());
  const int32_t h = int32_t(pic.size());
  BitmapInfoHeader bih;
  bih.biWidth = w;
  bih.biHeight = 2 * h;
  bih.biBitCount = uint16_t(bits);
  std::vector<uint8_t> out(kBmpInfoHeaderSize);
  EncodeInfoHeader(bih, out.data());
  if (bits <= 8) {
    for (int i = 0; i < (1 << bits); ++i) {
      const TColor c = i < 8 ? kLetterColors[i] : clGray;
      out.insert(out.end(), {GetBValue(c), GetGValue(c), GetRValue(c), 0});
    }
  }
  const size_t xor_stride = size_t(DibStride(uint64_t(w), bits));
  const size_t and_stride = size_t(DibStride(uint64_t(w), 1));
  std::vector<uint8_t> xor_rows(xor_stride * h), and_rows(and_stride * h);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* xr = xor_rows.data() + size_t(h - 1 - y) * xor_stride;
    uint8_t* ar = and_rows.data() + size_t(h - 1 - y) * and_stride;
    for (int32_t x = 0; x < w; ++x) {
      const char ch = pic[y][x];
      if (ch == '.') {
        ar[x / 8] |= uint8_t(0x80 >> (x % 8));
        continue;  // colour bits 0
      }
      const unsigned index = unsigned(std::string(kLetters).find(ch));
      const TColor c = LetterColor(ch);
      switch (bits) {
        case 1: xr[x / 8] |= uint8_t((index & 1) << (7 - x % 8)); break;
        case 4: xr[x / 2] |= uint8_t(index << (x % 2 ? 0 : 4)); break;
        case 8: xr[x] = uint8_t(index); break;
        default: {
          uint8_t* p = xr + size_t(x) * (bits / 8);
          p[0] = GetBValue(c);
          p[1] = GetGValue(c);
          p[2] = GetRValue(c);
          if (bits == 32) p[3] = alpha < 0 ? 0 : uint8_t(alpha);
        }
      }
    }
  }
  out.insert(out.end(), xor_rows.begin(), xor_rows.end());
  if (with_mask) out.insert(out.end(), and_rows.begin(), and_rows.end());
  return out;
}

// A PNG file through libpng's simplified writer; pixels in the given format.
std::vector<uint8_t> PngImage(uint32_t w, uint32_t h, uint32_t format, const std::vector<uint8_t>& pixels,
                              const std::vector<uint8_t>& colormap = {}, uint32_t colormap_entries = 0) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = w;
  img.height = h;
  img.format = format;
  img.colormap_entries = colormap_entries;
  const void* cmap = colormap.empty() ? nullptr : colormap.data();
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_to_memory(&img, nullptr, &size, 0, pixels.data(), 0, cmap));
  std::vector<uint8_t> out(size);
  EXPECT_TRUE(png_image_write_to_memory(&img, out.data(), &size, 0, pixels.data(), 0, cmap));
  out.resize(size);
  png_image_free(&img);
  return out;
}

// An icon file: directory header, entries, then the images in order.
std::vector<uint8_t> IcoFile(const std::vector<std::vector<uint8_t>>& images) {
  std::vector<uint8_t> out(6 + 16 * images.size());
  PutLE16(out.data() + 2, 1);
  PutLE16(out.data() + 4, uint16_t(images.size()));
  for (size_t i = 0; i < images.size(); ++i) {
    uint8_t* e = out.data() + 6 + 16 * i;
    // Width, height and depth stay 0 ("256", "unknown"), as many writers
    // leave them: the image's own header is what counts.
    PutLE16(e + 4, 1);
    PutLE32(e + 8, uint32_t(images[i].size()));
    PutLE32(e + 12, uint32_t(out.size()));
    out.insert(out.end(), images[i].begin(), images[i].end());
  }
  return out;
}

void Load(TIcon& icon, const std::vector<uint8_t>& bytes) {
  TMemoryStream s(bytes);
  icon.LoadFromStream(s);
}

void ExpectPicture(TIcon& icon, const Picture& pic) {
  ASSERT_EQ(icon.Width(), int32_t(pic[0].size()));
  ASSERT_EQ(icon.Height(), int32_t(pic.size()));
  for (int32_t y = 0; y < icon.Height(); ++y)
    for (int32_t x = 0; x < icon.Width(); ++x) {
      const char ch = pic[y][x];
      if (ch == '.') {
        EXPECT_EQ(icon.PixelAlpha(x, y), 0) << x << "," << y;
      } else {
        EXPECT_EQ(icon.PixelAlpha(x, y), 255) << x << "," << y;
        EXPECT_EQ(icon.PixelColor(x, y), LetterColor(ch)) << x << "," << y;
      }
    }
}

// Odd width: every depth has padded rows.
const Picture kFive = {
    ".RGB.",
    "KWYCM",
    "..W..",
};

// ---- BMP-type images ----------------------------------------------------------

TEST(IconBmpImage, EveryDepthWithItsMask) {
  const Picture two_colours = {".KW.W", "KWKWK", "..W.."};
  struct Case {
    int bits;
    const Picture* pic;
  };
  // 32 bits with an all-zero alpha channel is an old-style icon: the mask rules.
  const Case cases[] = {{1, &two_colours}, {4, &kFive}, {8, &kFive}, {24, &kFive}, {32, &kFive}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    TIcon icon;
    Load(icon, IcoFile({BmpImage(*c.pic, c.bits)}));
    ExpectPicture(icon, *c.pic);
  }
}

TEST(IconBmpImage, SixteenBySixteenFourBit) {
  Picture pic;
  for (int y = 0; y < 16; ++y) {
    std::string row;
    for (int x = 0; x < 16; ++x) row += (x + y) % 5 == 0 ? '.' : kLetters[(x * 3 + y) % 8];
    pic.push_back(row);
  }
  TIcon icon;
  Load(icon, IcoFile({BmpImage(pic, 4)}));
  ExpectPicture(icon, pic);
  EXPECT_TRUE(icon.Transparent());
}

TEST(IconBmpImage, AlphaChannelOverridesTheMask) {
  // The mask says "..." transparent, but a 32-bit image with alpha uses its
  // alpha: every pixel here has alpha 128, the transparent ones 0.
  TIcon icon;
  Load(icon, IcoFile({BmpImage(kFive, 32, 128)}));
  EXPECT_EQ(icon.PixelAlpha(0, 0), 0);
  EXPECT_EQ(icon.PixelAlpha(1, 0), 128);
  EXPECT_EQ(icon.PixelColor(1, 0), clRed);

  // With alpha, the mask may be left out altogether.
  TIcon no_mask;
  Load(no_mask, IcoFile({BmpImage(kFive, 32, 255, false)}));
  EXPECT_EQ(no_mask.PixelAlpha(1, 0), 255);
}

// ---- PNG-type images ----------------------------------------------------------

TEST(IconPngImage, ColourTypesBecomeBgraWithAlpha) {
  // 3 x 2 pixels: the expected colour and alpha of each, then the PNG
  // format that stores it.
  const TColor colors[6] = {clRed, clLime, clBlue, RGB(10, 20, 30), clWhite, clBlack};
  const uint8_t alphas[6] = {255, 0, 128, 255, 255, 64};
  auto rgba = [&] {
    std::vector<uint8_t> p;
    for (int i = 0; i < 6; ++i) p.insert(p.end(), {GetRValue(colors[i]), GetGValue(colors[i]), GetBValue(colors[i]), alphas[i]});
    return p;
  };
  auto rgb = [&] {
    std::vector<uint8_t> p;
    for (int i = 0; i < 6; ++i) p.insert(p.end(), {GetRValue(colors[i]), GetGValue(colors[i]), GetBValue(colors[i])});
    return p;
  };
  {
    SCOPED_TRACE("RGBA");
    TIcon icon;
    Load(icon, IcoFile({PngImage(3, 2, PNG_FORMAT_RGBA, rgba())}));
    ASSERT_EQ(icon.Width(), 3);
    ASSERT_EQ(icon.Height(), 2);
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(icon.PixelAlpha(i % 3, i / 3), alphas[i]) << i;
      if (alphas[i] != 0) {
        EXPECT_EQ(icon.PixelColor(i % 3, i / 3), colors[i]) << i;
      }
    }
  }
  {
    SCOPED_TRACE("RGB");
    TIcon icon;
    Load(icon, IcoFile({PngImage(3, 2, PNG_FORMAT_RGB, rgb())}));
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(icon.PixelAlpha(i % 3, i / 3), 255) << i;
      EXPECT_EQ(icon.PixelColor(i % 3, i / 3), colors[i]) << i;
    }
  }
  {
    SCOPED_TRACE("gray with alpha");
    TIcon icon;
    Load(icon, IcoFile({PngImage(2, 1, PNG_FORMAT_GA, {90, 255, 200, 30})}));
    EXPECT_EQ(icon.PixelColor(0, 0), RGB(90, 90, 90));
    EXPECT_EQ(icon.PixelAlpha(0, 0), 255);
    EXPECT_EQ(icon.PixelColor(1, 0), RGB(200, 200, 200));
    EXPECT_EQ(icon.PixelAlpha(1, 0), 30);
  }
  {
    SCOPED_TRACE("palette with transparency");
    const std::vector<uint8_t> cmap = {255, 0, 0, 255, 0, 0, 255, 0};  // RGBA entries
    TIcon icon;
    Load(icon, IcoFile({PngImage(3, 1, PNG_FORMAT_RGBA | PNG_FORMAT_FLAG_COLORMAP, {0, 1, 0}, cmap, 2)}));
    EXPECT_EQ(icon.PixelColor(0, 0), clRed);
    EXPECT_EQ(icon.PixelAlpha(0, 0), 255);
    EXPECT_EQ(icon.PixelAlpha(1, 0), 0);
  }
}

// ---- choosing among several images ------------------------------------------------

TEST(IconChoice, LargestThenDeepestThenFirst) {
  auto solid = [](int size, char ch) { return Picture(size, std::string(size, ch)); };
  struct Case {
    const char* name;
    std::vector<std::vector<uint8_t>> images;
    int shown;
    TColor color;
  };
  const Case cases[] = {
      {"largest wins", {BmpImage(solid(16, 'R'), 32, 255), BmpImage(solid(32, 'G'), 4), BmpImage(solid(24, 'B'), 32, 255)}, 1, clLime},
      {"deepest among the largest", {BmpImage(solid(32, 'R'), 4), BmpImage(solid(32, 'G'), 32, 255), BmpImage(solid(32, 'B'), 8)}, 1, clLime},
      {"PNG counts as 32 bits", {BmpImage(solid(4, 'R'), 8), PngImage(4, 4, PNG_FORMAT_RGB, std::vector<uint8_t>(48, 255))}, 1, clWhite},
      {"first among equals", {BmpImage(solid(8, 'Y'), 8), BmpImage(solid(8, 'C'), 8)}, 0, clYellow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TIcon icon;
    Load(icon, IcoFile(c.images));
    EXPECT_EQ(icon.ImageCount(), int(c.images.size()));
    EXPECT_EQ(icon.ShownImage(), c.shown);
    EXPECT_EQ(icon.PixelColor(0, 0), c.color);
  }
}

// ---- drawing ----------------------------------------------------------------------

std::unique_ptr<TBitmap> Filled(int32_t w, int32_t h, TColor c, TPixelFormat pf = TPixelFormat::pf24bit) {
  auto b = std::make_unique<TBitmap>();
  b->Allocate(w, h, pf);
  b->Canvas().SetBrushColor(c);
  b->Canvas().FillRect(Rect(0, 0, w, h));
  return b;
}

TEST(IconDraw, MaskedPixelsLeaveTheCanvasAsItWas) {
  TIcon icon;
  Load(icon, IcoFile({BmpImage(kFive, 4)}));
  // A 4-bit canvas holds the 16 classic colours, all of the picture's among them.
  for (TPixelFormat pf : {TPixelFormat::pf24bit, TPixelFormat::pf32bit, TPixelFormat::pf4bit}) {
    auto canvas = Filled(8, 5, clGray, pf);
    canvas->Canvas().Draw(2, 1, icon);
    for (int32_t y = 0; y < 5; ++y)
      for (int32_t x = 0; x < 8; ++x) {
        const bool inside = x >= 2 && x < 7 && y >= 1 && y < 4;
        const char ch = inside ? kFive[y - 1][x - 2] : '.';
        EXPECT_EQ(canvas->PixelColor(x, y), ch == '.' ? clGray : LetterColor(ch))
            << x << "," << y << " bits " << canvas->BitsPerPixel();
      }
  }
}

TEST(IconDraw, StretchesAndClipsAndBlends) {
  // 2 x 1: opaque red, half-transparent white.
  TIcon icon;
  Load(icon, IcoFile({PngImage(2, 1, PNG_FORMAT_RGBA, {255, 0, 0, 255, 255, 255, 255, 128})}));
  auto canvas = Filled(3, 2, clBlack);
  // Twice the size, starting one pixel left of the canvas: the left red
  // column falls outside, the blend lands in columns 1 and 2.
  canvas->Canvas().StretchDraw(Rect(-1, 0, 3, 2), icon);
  const TColor half = RGB(128, 128, 128);  // (255 * 128 + 0 * 127 + 127) / 255
  for (int32_t y = 0; y < 2; ++y) {
    EXPECT_EQ(canvas->PixelColor(0, y), clRed);
    EXPECT_EQ(canvas->PixelColor(1, y), half);
    EXPECT_EQ(canvas->PixelColor(2, y), half);
  }
}

TEST(IconDraw, BitmapCannotTakeAnIconButCanDrawIt) {
  TIcon icon;
  Load(icon, IcoFile({BmpImage(kFive, 8)}));
  TBitmap b;
  EXPECT_THAT([&] { b.Assign(&icon); },
              ThrowsMessage<EConvertError>(StrEq("Cannot assign a TIcon to a TBitmap")));
  // What a picture load does instead: a bitmap of the icon's size, the icon
  // drawn onto it.
  b.SetSize(icon.Width(), icon.Height());
  b.Canvas().Draw(0, 0, icon);
  EXPECT_EQ(b.PixelColor(1, 0), clRed);
  EXPECT_EQ(b.PixelColor(4, 1), clFuchsia);
}

// ---- the file as a whole ------------------------------------------------------------

TEST(IconFile, SaveWritesTheFileThatWasRead) {
  const std::vector<uint8_t> file = IcoFile({BmpImage(kFive, 4), BmpImage(kFive, 24)});
  TIcon icon;
  Load(icon, file);
  TIcon copy;
  copy.Assign(&icon);
  TMemoryStream out;
  copy.SaveToStream(out);
  EXPECT_EQ(out.Bytes(), file);
  ExpectPicture(copy, kFive);
}

TEST(IconHostile, BrokenFilesRaiseAndChangeNothing) {
  const std::vector<uint8_t> bmp = BmpImage(kFive, 4);
  const std::vector<uint8_t> good = IcoFile({bmp});
  auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> f = good;
    std::copy(bytes.begin(), bytes.end(), f.begin() + at);
    return f;
  };
  constexpr size_t kImage = 6 + 16;  // the one image's offset
  std::vector<uint8_t> png = PngImage(4, 4, PNG_FORMAT_RGB, std::vector<uint8_t>(48, 7));
  std::vector<uint8_t> png_cut(png.begin(), png.end() - 20);  // inside IDAT
  std::vector<uint8_t> png_crc = png;
  png_crc[29] ^= 1;  // the IHDR checksum
  // A sound PNG, one pixel wider than an icon image may be.
  const std::vector<uint8_t> png_wide =
      PngImage(TIcon::kMaxSide + 1, 1, PNG_FORMAT_GRAY, std::vector<uint8_t>(TIcon::kMaxSide + 1, 9));
  // The colour rows complete, the mask one byte short.
  const std::vector<uint8_t> bmp_cut(bmp.begin(), bmp.end() - 1);

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 6)},
      {"reserved field set", patched(0, {1})},
      {"not an icon type", patched(2, {3})},
      {"no images", patched(4, {0, 0})},
      {"directory cut", std::vector<uint8_t>(good.begin(), good.begin() + 14)},
      {"image past the end", patched(6 + 8, {0xFF, 0xFF, 0, 0})},
      {"offset past the end", patched(6 + 12, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"zero-size image", patched(6 + 8, {0, 0, 0, 0})},
      {"16-bit colour", patched(kImage + 14, {16})},
      {"compressed", patched(kImage + 16, {1})},
      {"odd doubled height", patched(kImage + 8, {7})},
      {"negative width", patched(kImage + 4, {0xFB, 0xFF, 0xFF, 0xFF})},
      {"colour table over 256", patched(kImage + 32, {0x01, 0x01})},
      {"header size past the image", patched(kImage, {0xFF, 0xFF, 0xFF, 0x7F})},
      {"file cut", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"mask cut", IcoFile({bmp_cut})},
      {"32 bits, no alpha, no mask", IcoFile({BmpImage(kFive, 32, -1, false)})},
      {"PNG cut in its data", IcoFile({png_cut})},
      {"PNG header checksum", IcoFile({png_crc})},
      {"PNG over the size limit", IcoFile({png_wide})},
      {"PNG signature only", IcoFile({std::vector<uint8_t>(png.begin(), png.begin() + 12)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TIcon icon;
    Load(icon, IcoFile({BmpImage({"R"}, 24)}));
    TMemoryStream s(c.bytes);
    EXPECT_THAT([&] { icon.LoadFromStream(s); }, ThrowsMessage<EInvalidGraphic>(StrEq("Icon image is not valid")));
    EXPECT_EQ(icon.Width(), 1);
    EXPECT_EQ(icon.PixelColor(0, 0), clRed);
    EXPECT_EQ(s.Position(), 0u);
  }
}

TEST(IconHostile, EveryCutRaises) {
  // The PNG image is as large as the BMP one and deeper: it is the one shown.
  const std::vector<uint8_t> file =
      IcoFile({BmpImage(kFive, 8), PngImage(5, 3, PNG_FORMAT_RGBA, std::vector<uint8_t>(60, 200))});
  for (size_t n = 0; n < file.size(); ++n) {
    TIcon icon;
    TMemoryStream s(std::vector<uint8_t>(file.begin(), file.begin() + n));
    EXPECT_THROW(icon.LoadFromStream(s), EInvalidGraphic) << n;
  }
  TIcon icon;
  Load(icon, file);
  EXPECT_EQ(icon.ShownImage(), 1);
}

TEST(IconHostile, FlippedBytesLoadOrRaise) {
  // Damage anywhere gives a picture or "Icon image is not valid"; the
  // sanitizer build watches the memory accesses.
  // Once with a BMP image shown, once with a PNG image shown; the other
  // images are still read for their headers.
  const std::vector<uint8_t> files[] = {
      IcoFile({BmpImage(kFive, 4), BmpImage(kFive, 32, 200),
               PngImage(3, 2, PNG_FORMAT_RGBA, std::vector<uint8_t>(24, 200))}),
      IcoFile({BmpImage(kFive, 8), PngImage(6, 4, PNG_FORMAT_RGBA, std::vector<uint8_t>(96, 200))}),
  };
  std::mt19937 rng(99);
  int loaded = 0;
  for (const std::vector<uint8_t>& file : files) {
    for (int round = 0; round < 1000; ++round) {
      std::vector<uint8_t> bad = file;
      for (int k = 0; k < 2; ++k) bad[rng() % bad.size()] ^= uint8_t(1 + rng() % 255);
      TIcon icon;
      TMemoryStream s(bad);
      try {
        icon.LoadFromStream(s);
        EXPECT_GT(icon.Width(), 0);
        EXPECT_EQ(icon.Pixels().size(), size_t(icon.Width()) * icon.Height() * 4);
        ++loaded;
      } catch (const EInvalidGraphic& e) {
        EXPECT_STREQ(e.what(), "Icon image is not valid");
      }
    }
  }
  // Damage in pixel data still loads: the rounds reached the decoders.
  EXPECT_GT(loaded, 0);
}

}  // namespace
}  // namespace fw
