// The save with options and the writer's pool of threads: the design's file
// whatever the number of threads (progress and cancelling included), the
// quality method's palette and its transparent entry, colour tables sized to
// their colours, and LZW data at a smaller minimum code size.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "gif/gif_image.h"
#include "gif/gif_save.h"
#include "gif/gif_writer.h"
#include "gif/lzw_decoder.h"
#include "gif/lzw_encoder.h"
#include "gif/write_test_util.h"
#include "platform/bitmap.h"
#include "platform/errors.h"

namespace fw {
namespace {

using test::ByteVec;

// A 24-bit picture of many colours: a gradient with a shift per frame.
std::unique_ptr<TBitmap> Gradient(int32_t width, int32_t height, int shift) {
  auto b = std::make_unique<TBitmap>();
  b->Allocate(width, height, TPixelFormat::pf24bit);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      b->Canvas().SetPixel(x, y, RGB(uint8_t(x * 4 + shift), uint8_t(y * 4), uint8_t((x + y + shift) * 2)));
    }
  }
  return b;
}

std::unique_ptr<TGIFImage> GradientDocument(int frames, int32_t width = 40, int32_t height = 30) {
  auto doc = std::make_unique<TGIFImage>();
  for (int i = 0; i < frames; ++i) {
    auto b = Gradient(width, height, i * 3);
    doc->AppendFrame(b.get());
    doc->FrameAt(i)->SetDelay(40);
  }
  doc->SetRepeating(true);
  return doc;
}

ByteVec Write(TGIFImage& doc, const GifSaveOptions& options) {
  TMemoryStream s;
  WriteGif(doc, s, false, options);
  return s.Bytes();
}

using Report = std::tuple<int, int, std::string>;

// The plain save encodes the document's own frames: with one thread or
// several, the same bytes, the same progress reports in the same order, and
// a cancel at the same report leaves the same frames encoded.
TEST(SaveThreads, ThePlainSaveIsTheSameOnAnyNumberOfThreads) {
  std::vector<Report> reports[2];
  ByteVec bytes[2];
  for (int run = 0; run < 2; ++run) {
    auto doc = GradientDocument(7);
    doc->OnProgress = [&](TPersistent*, TProgressStage stage, uint8_t percent, bool, const TRect&,
                          const std::string& message) { reports[run].emplace_back(int(stage), percent, message); };
    GifSaveOptions options;
    options.threads = run == 0 ? 1 : 3;
    bytes[run] = Write(*doc, options);
  }
  EXPECT_EQ(bytes[0], bytes[1]);
  EXPECT_EQ(reports[0], reports[1]);
  EXPECT_GT(reports[0].size(), 7u * 2);

  // Cancelled at the third frame's first report.
  std::vector<bool> encoded[2];
  for (int run = 0; run < 2; ++run) {
    auto doc = GradientDocument(7);
    int starts = 0;
    doc->OnProgress = [&](TPersistent*, TProgressStage stage, uint8_t, bool, const TRect&, const std::string&) {
      if (stage == TProgressStage::psStarting && ++starts == 3) throw EAbort();
    };
    GifSaveOptions options;
    options.threads = run == 0 ? 1 : 3;
    EXPECT_THROW(Write(*doc, options), EAbort);
    for (int32_t i = 0; i < doc->FrameCount(); ++i) encoded[run].push_back(doc->FrameAt(i)->HasCodeStream());
  }
  EXPECT_EQ(encoded[0], encoded[1]);
  EXPECT_EQ(encoded[0], (std::vector<bool>{true, true, false, false, false, false, false}));
}

TEST(SaveThreads, EveryOptionWritesTheSameFileOnAnyNumberOfThreads) {
  struct Case {
    const char* name;
    ReductionMethod method;
    bool dither;
    bool optimize;
  };
  const Case cases[] = {
      {"quality", ReductionMethod::ReduceQuality, false, false},
      {"quality, dithered, optimised", ReductionMethod::ReduceQuality, true, true},
      {"median cut, optimised", ReductionMethod::ReduceMedianCut, false, true},
  };
  for (const Case& c : cases) {
    auto doc = GradientDocument(4, 24, 16);
    GifSaveOptions options{c.method, c.dither, c.optimize, 1};
    const ByteVec serial = Write(*doc, options);
    options.threads = 4;
    EXPECT_EQ(Write(*doc, options), serial) << c.name;
  }
}

// The save with options reports progress as the plain save does: one cycle
// (starting, ending at 100 %) per frame coded from its picture, in frame
// order, the same on any number of threads; frames that keep their data
// report nothing, and a save that starts over whole (a frame the optimiser
// cannot show) reports no frame twice.
TEST(SaveOptions, ProgressCountsTheFramesInOrder) {
  struct Case {
    const char* name;
    GifSaveOptions options;
    bool first_two_loaded;  // the first two frames come from a file
    bool starts_over;       // an opaque first frame cleared: the optimiser gives up
  };
  const Case cases[] = {
      {"quality", {ReductionMethod::ReduceQuality, false, false, 0}, false, false},
      {"median cut, optimised", {ReductionMethod::ReduceMedianCut, false, true, 0}, false, false},
      {"quality, optimised, two frames from a file", {ReductionMethod::ReduceQuality, false, true, 0}, true, false},
      {"optimised, starting over", {kDefaultReduction, false, true, 0}, false, true},
  };
  for (const Case& c : cases) {
    std::vector<Report> reports[2];
    for (int run = 0; run < 2; ++run) {
      auto doc = GradientDocument(6, 24, 16);
      if (c.first_two_loaded) {
        auto loaded = GradientDocument(2, 24, 16);
        TMemoryStream file;
        WriteGif(*loaded, file, false, GifSaveOptions{});
        file.Rewind();
        doc->LoadFromStream(file);
        for (int i = 0; i < 4; ++i) {
          auto b = Gradient(24, 16, 30 + i);
          doc->AppendFrame(b.get());
        }
      }
      if (c.starts_over) {
        // Whole pictures, the last of them cleared after it shows, then a
        // small one: found when frames before it are already taken.
        doc = GradientDocument(11, 24, 16);
        doc->FrameAt(10)->SetDisposal(2);
        auto b = Gradient(5, 5, 1);
        doc->AppendFrame(b.get());
      }
      doc->OnProgress = [&](TPersistent*, TProgressStage stage, uint8_t percent, bool, const TRect&,
                            const std::string& message) { reports[run].emplace_back(int(stage), percent, message); };
      GifSaveOptions options = c.options;
      options.threads = run == 0 ? 1 : 3;
      Write(*doc, options);
    }
    const int coded = c.first_two_loaded ? 4 : c.starts_over ? 12 : 6;
    std::vector<Report> expected;
    for (int i = 0; i < coded; ++i) {
      expected.emplace_back(int(TProgressStage::psStarting), 0, "");
      expected.emplace_back(int(TProgressStage::psRunning), 100, "");
      expected.emplace_back(int(TProgressStage::psEnding), 100, "");
    }
    EXPECT_EQ(reports[0], expected) << c.name;
    EXPECT_EQ(reports[1], expected) << c.name;
  }
}

// A save with options leaves the document as it was: no frame gains an
// encoding, so the next plain save is the design's.
TEST(SaveOptions, TheDocumentIsLeftAsItWas) {
  auto doc = GradientDocument(3);
  auto reference = GradientDocument(3);
  Write(*doc, GifSaveOptions{ReductionMethod::ReduceQuality, false, true, 2});
  for (int32_t i = 0; i < doc->FrameCount(); ++i) EXPECT_FALSE(doc->FrameAt(i)->HasCodeStream()) << i;
  EXPECT_EQ(Write(*doc, GifSaveOptions{}), Write(*reference, GifSaveOptions{}));
}

// The quality method keeps the transparent colour: exactly the pixels of the
// key colour take its entry, which holds that colour, and no other entry
// holds it, even with colours next to it in the picture and more colours
// than the palette has.
TEST(QualityReduction, TheKeyColourKeepsAnEntryOfItsOwn) {
  for (int frames : {1, 3}) {
    auto doc = std::make_unique<TGIFImage>();
    std::vector<std::vector<bool>> keyed;
    for (int f = 0; f < frames; ++f) {
      auto b = Gradient(48, 40, f * 5);
      std::vector<bool> mask(48 * 40, false);
      for (int32_t y = 0; y < 40; ++y) {
        for (int32_t x = 0; x < 48; ++x) {
          if ((x + y + f) % 7 == 0) {
            b->Canvas().SetPixel(x, y, clFuchsia);
            mask[size_t(y * 48 + x)] = true;
          } else if ((x + y) % 11 == 0) {
            b->Canvas().SetPixel(x, y, RGB(254, 0, 255));  // one step from the key
          }
        }
      }
      doc->AppendFrame(b.get());
      doc->FrameAt(f)->SetKeyColor(clFuchsia);
      keyed.push_back(mask);
    }
    TGIFImage saved;
    test::LoadBytes(saved, Write(*doc, GifSaveOptions{ReductionMethod::ReduceQuality, false, false, 1}));
    ASSERT_EQ(saved.FrameCount(), frames);
    for (int f = 0; f < frames; ++f) {
      TGIFFrame& frame = *saved.FrameAt(f);
      const int32_t t = frame.TransparentIndex();
      ASSERT_GE(t, 0) << frames << " frames, frame " << f;
      const ColorTable& colors = frame.Encoding()->Colors;
      for (int32_t i = 0; i < colors.Count; ++i) {
        EXPECT_EQ(EntryToColor(colors.Entries[size_t(i)]) == (ColorToRGB(clFuchsia) & 0xFFFFFF), i == t) << i;
      }
      const ByteVec indices = test::IndicesOf(frame);
      for (size_t p = 0; p < indices.size(); ++p) {
        ASSERT_EQ(indices[p] == t, bool(keyed[size_t(f)][p])) << "frame " << f << " pixel " << p;
      }
    }
  }
}

// One palette over all frames: every frame uses the global table, which
// keeps colours that only a few pixels of one frame have.
TEST(QualityReduction, OnePaletteOverAllFramesKeepsARareSaturatedColour) {
  auto doc = std::make_unique<TGIFImage>();
  for (int f = 0; f < 4; ++f) {
    auto b = std::make_unique<TBitmap>();
    b->Allocate(64, 48, TPixelFormat::pf24bit);
    for (int32_t y = 0; y < 48; ++y)
      for (int32_t x = 0; x < 64; ++x)
        b->Canvas().SetPixel(x, y, RGB(uint8_t(90 + x), uint8_t(80 + y + f), uint8_t(60 + (x ^ y) % 40)));
    // A red patch of 12 pixels in one frame only.
    if (f == 2)
      for (int32_t y = 10; y < 13; ++y)
        for (int32_t x = 20; x < 24; ++x) b->Canvas().SetPixel(x, y, RGB(220, 20, 30));
    doc->AppendFrame(b.get());
  }
  TGIFImage saved;
  test::LoadBytes(saved, Write(*doc, GifSaveOptions{ReductionMethod::ReduceQuality, false, false, 1}));
  for (int32_t f = 0; f < saved.FrameCount(); ++f) EXPECT_FALSE(saved.FrameAt(f)->OwnColorTable()) << f;
  const TColor red = saved.FrameAt(2)->FrameBitmap()->Canvas().Pixel(21, 11) & 0xFFFFFF;
  EXPECT_GT(int(GetRValue(red)) - int(GetGValue(red)), 150) << std::hex << red;
}

// Tables hold the colours in use, at the smallest power of two (LZW minimum
// code size to match), and no frame repeats the global table.
TEST(TableSizing, TablesAreSizedToTheirColoursAndNeverRepeatTheGlobalOne) {
  struct Case {
    const char* name;
    std::vector<TColor> colors;  // per frame: a picture of these colours in stripes
    int expected_entries;
  };
  const Case cases[] = {
      {"two colours", {clRed, clBlue}, 2},
      {"three colours", {clRed, clBlue, clLime}, 4},
      {"five colours", {clRed, clBlue, clLime, clWhite, clBlack}, 8},
  };
  for (const Case& c : cases) {
    TGIFImage doc;
    for (int f = 0; f < 3; ++f) {
      auto b = std::make_unique<TBitmap>();
      b->Allocate(int32_t(c.colors.size()) * 4, 6, TPixelFormat::pf24bit);
      for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < b->Width(); ++x)
          b->Canvas().SetPixel(x, y, c.colors[size_t((x / 4 + f) % int32_t(c.colors.size()))]);
      doc.AppendFrame(b.get());
    }
    const ByteVec bytes = Write(doc, GifSaveOptions{ReductionMethod::ReduceQuality, false, true, 1});
    // The global table's size field (packed byte of the screen descriptor).
    ASSERT_GT(bytes.size(), 13u);
    ASSERT_TRUE(bytes[10] & 0x80) << c.name;
    EXPECT_EQ(2 << (bytes[10] & 7), c.expected_entries) << c.name;
    // The first image's minimum code size: at least 2, else the table's depth.
    const size_t image = 13 + size_t(3 * c.expected_entries);
    const size_t descriptor = test::Find(ByteVec(bytes.begin() + ptrdiff_t(image), bytes.end()), ByteVec{0x2C});
    ASSERT_NE(descriptor, std::string::npos);
    const uint8_t flags = bytes[image + descriptor + 9];
    const int code_size = bytes[image + descriptor + 10 + ((flags & 0x80) ? 3 * (2 << (flags & 7)) : 0)];
    EXPECT_EQ(code_size, std::max(2, int(TableDepth(c.expected_entries)))) << c.name;

    TGIFImage saved;
    test::LoadBytes(saved, bytes);
    for (int32_t f = 0; f < saved.FrameCount(); ++f) {
      TGIFFrame& frame = *saved.FrameAt(f);
      if (frame.OwnColorTable()) {
        EXPECT_NE(frame.Encoding()->Colors, saved.SharedHeader()->GlobalTable) << c.name << " frame " << f;
      }
    }
  }
}

// Optimising a file whose frames each carry a copy of the global table
// writes none of the copies.
TEST(TableSizing, LocalCopiesOfTheGlobalTableAreDropped) {
  TGIFImage doc;
  const TPalette ramp = test::Ramp256();
  for (int f = 0; f < 4; ++f) {
    auto b = test::IndexedBitmap(TPixelFormat::pf8bit, ramp, {{uint8_t(f), 1, 2}, {3, 4, uint8_t(5 + f)}});
    doc.AppendFrame(b.get());
  }
  TGIFImage plain;
  test::LoadBytes(plain, Write(doc, GifSaveOptions{}));
  int local_tables = 0;
  for (int32_t f = 0; f < plain.FrameCount(); ++f) local_tables += plain.FrameAt(f)->OwnColorTable();
  ASSERT_EQ(local_tables, 3);  // the design repeats the table in frames 1..3

  TGIFImage optimized;
  test::LoadBytes(optimized, Write(plain, GifSaveOptions{kDefaultReduction, false, true, 1}));
  for (int32_t f = 0; f < optimized.FrameCount(); ++f) EXPECT_FALSE(optimized.FrameAt(f)->OwnColorTable()) << f;
}

// Image data at a smaller minimum code size decodes to the same indices.
TEST(LzwMinimumCodeSize, EncodedDataDecodesBack) {
  for (int code_size : {2, 3, 5, 7}) {
    IndexedImage image;
    image.Reset(37, 9, 8);
    for (int32_t y = 0; y < image.height; ++y)
      for (int32_t x = 0; x < image.width; ++x) image.Row(y)[x] = uint8_t((x * 3 + y * y) % (1 << code_size));
    TMemoryStream stream;
    CompressPixels(stream, image, false, nullptr, code_size);
    const ByteVec bytes = stream.Bytes();
    ASSERT_EQ(bytes[0], code_size);
    // Through a document: a one-frame file around the data.
    ByteVec gif = {'G', 'I', 'F', '8', '9', 'a', 37, 0, 9, 0, uint8_t(0x80 | 0x70 | (code_size - 1)), 0, 0};
    for (int i = 0; i < (2 << (code_size - 1)); ++i) test::Append(gif, ByteVec{uint8_t(i), uint8_t(i), uint8_t(i)});
    test::Append(gif, ByteVec{0x2C, 0, 0, 0, 0, 37, 0, 9, 0, 0});
    test::Append(gif, bytes);
    gif.push_back(0x3B);
    TGIFImage doc;
    test::LoadBytes(doc, gif);
    const ByteVec decoded = test::IndicesOf(*doc.FrameAt(0));
    ASSERT_EQ(decoded.size(), size_t(37 * 9));
    for (int32_t y = 0; y < 9; ++y)
      for (int32_t x = 0; x < 37; ++x)
        ASSERT_EQ(decoded[size_t(y * 37 + x)], image.Row(y)[x]) << code_size << " at " << x << "," << y;
  }
  IndexedImage four_bits;
  four_bits.Reset(4, 1, 4);
  TMemoryStream s;
  EXPECT_THROW(CompressPixels(s, four_bits, false, nullptr, 3), EInvalidGraphicOperation);
}

}  // namespace
}  // namespace fw
