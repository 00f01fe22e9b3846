// The optimising save keeps what an animation shows: every frame composed by
// the animator from the saved file equals the frame composed from the
// document, pixel for pixel, with the same delays and loop count. Checked on
// generated documents (each disposal method, transparency, offsets, full
// colour tables, frames that uncover the background) and on the corpus.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gif/gif_image.h"
#include "gif/gif_save.h"
#include "gif/gif_writer.h"
#include "platform/bitmap.h"
#include "platform/errors.h"
#include "platform/stream.h"
#include "playback/gif_animator.h"
#include "support/playback_fixtures.h"

namespace fw {
namespace {

namespace fs = std::filesystem;
using test::FrameSpec;
using test::MakeDocument;

// One composed screen: 0x00RRGGBB per pixel, or kClearPixel where the
// composition shows its key colour (nothing drawn there).
constexpr uint32_t kClearPixel = 0xFF000000u;
using Screen = std::vector<uint32_t>;

struct Shown {
  std::vector<Screen> screens;
  std::vector<uint16_t> delays;
  bool repeating = false;
  uint16_t repeat_times = 0;
  int32_t width = 0, height = 0;
};

Shown ShownOf(TGIFImage& doc) {
  Shown out;
  out.repeating = doc.Repeating() && doc.FrameCount() > 1;
  out.repeat_times = out.repeating ? doc.RepeatTimes() : 0;
  TGIFAnimator animator;
  animator.SetImage(&doc);
  for (int32_t i = 0; i < doc.FrameCount(); ++i) {
    out.delays.push_back(doc.FrameAt(i)->Delay());
    TColor key = clNone;
    TBitmap* b = animator.ComposeFrame(i, key);
    out.width = b->Width();
    out.height = b->Height();
    Screen s(size_t(b->Width()) * size_t(b->Height()));
    for (int32_t y = 0; y < b->Height(); ++y) {
      for (int32_t x = 0; x < b->Width(); ++x) {
        const TColor c = b->Canvas().Pixel(x, y) & 0xFFFFFF;
        s[size_t(y) * size_t(b->Width()) + size_t(x)] =
            key != clNone && c == (ColorToRGB(key) & 0xFFFFFF) ? kClearPixel : uint32_t(c);
      }
    }
    out.screens.push_back(std::move(s));
  }
  return out;
}

std::vector<uint8_t> SaveOptimized(TGIFImage& doc, int threads = 1) {
  GifSaveOptions options;
  options.optimize = true;
  options.threads = threads;
  TMemoryStream stream;
  WriteGif(doc, stream, false, options);
  return stream.Bytes();
}

std::vector<uint8_t> SavePlain(TGIFImage& doc) {
  GifSaveOptions options;
  options.threads = 1;
  TMemoryStream stream;
  WriteGif(doc, stream, false, options);
  return stream.Bytes();
}

void Load(TGIFImage& doc, const std::vector<uint8_t>& bytes) {
  TMemoryStream s(bytes);
  doc.LoadFromStream(s);
}

// Frames whose composed screens differ (by index), empty when all agree.
std::vector<int> Differences(const Shown& a, const Shown& b) {
  std::vector<int> bad;
  const size_t n = std::max(a.screens.size(), b.screens.size());
  for (size_t i = 0; i < n; ++i) {
    if (i >= a.screens.size() || i >= b.screens.size() || a.screens[i] != b.screens[i]) bad.push_back(int(i));
  }
  return bad;
}

void ExpectSameShow(const Shown& before, const Shown& after, const std::string& what) {
  EXPECT_EQ(after.width, before.width) << what;
  EXPECT_EQ(after.height, before.height) << what;
  EXPECT_EQ(after.delays, before.delays) << what;
  EXPECT_EQ(after.repeating, before.repeating) << what;
  EXPECT_EQ(after.repeat_times, before.repeat_times) << what;
  EXPECT_EQ(Differences(before, after), std::vector<int>{}) << what;
}

struct GeneratedCase {
  const char* name;
  std::vector<FrameSpec> frames;
};

// M is the key colour of frames that have one.
const GeneratedCase kGenerated[] = {
    {"a dot moving over a still background",
     {{.rows = {"RRRRRR", "RRRRRR", "RRRRRR"}},
      {.rows = {"RRRRRR", "RGRRRR", "RRRRRR"}},
      {.rows = {"RRRRRR", "RRRGRR", "RRRRRR"}},
      {.rows = {"RRRRRR", "RRRRRR", "RRRRRR"}}}},
    {"small frames at offsets, each disposal method",
     {{.rows = {"WWWWW", "WWWWW", "WWWWW"}, .disposal = 1},
      {.rows = {"BB", "BB"}, .left = 1, .top = 1, .disposal = 2},
      {.rows = {"G"}, .left = 4, .top = 0, .disposal = 3},
      {.rows = {"YY"}, .left = 0, .top = 2, .disposal = 0},
      {.rows = {"C"}, .left = 2, .top = 1, .disposal = 1}}},
    {"transparent pixels that let earlier frames show",
     {{.rows = {"RRGG", "RRGG"}},
      {.rows = {"MBMB", "BMBM"}, .key = clFuchsia},
      {.rows = {"MMMM", "MWMM"}, .key = clFuchsia}}},
    {"a transparent figure moving over nothing (the screen must clear again)",
     {{.rows = {"BMMM", "MMMM"}, .disposal = 2, .key = clFuchsia},
      {.rows = {"MBMM", "MMMM"}, .disposal = 2, .key = clFuchsia},
      {.rows = {"MMBM", "MMMM"}, .disposal = 2, .key = clFuchsia}}},
    {"frames that change nothing",
     {{.rows = {"RG", "BW"}}, {.rows = {"RG", "BW"}}, {.rows = {"G"}, .left = 1, .top = 0}}},
    // The output clears a frame (disposal 2) where the next one uncovers
    // pixels it drew, whatever the input did to uncover them.
    {"a figure restored away (disposal 3) over nothing",
     {{.rows = {"MMMMMM", "MMMMMM"}, .key = clFuchsia},
      {.rows = {"BB", "BB"}, .left = 0, .top = 0, .disposal = 3},
      {.rows = {"RR", "RR"}, .left = 2, .top = 0, .disposal = 3},
      {.rows = {"GG", "GG"}, .left = 4, .top = 0, .disposal = 3},
      {.rows = {"BB", "BB"}, .left = 1, .top = 0, .disposal = 3}}},
    {"whole frames of transparency with a figure moving in them",
     {{.rows = {"BBMMMM", "BBMMMM"}, .disposal = 2, .key = clFuchsia},
      {.rows = {"MBBMMM", "MBBMMM"}, .disposal = 2, .key = clFuchsia},
      {.rows = {"MMMBBM", "MMMBBM"}, .disposal = 1, .key = clFuchsia},
      {.rows = {"MMMMMM", "MMMMMM"}, .disposal = 2, .key = clFuchsia},
      {.rows = {"MMMMMR", "MMMMMR"}, .disposal = 2, .key = clFuchsia}}},
    {"a cleared frame next to one that keeps its pixels",
     {{.rows = {"MMMM", "MMMM", "MMMM"}, .key = clFuchsia},
      {.rows = {"W"}, .left = 0, .top = 0, .disposal = 1},
      {.rows = {"YY", "YY"}, .left = 2, .top = 1, .disposal = 2},
      {.rows = {"C"}, .left = 3, .top = 2, .disposal = 2},
      {.rows = {"KK"}, .left = 1, .top = 0, .disposal = 0}}},
    {"disposal 4, which browsers read as 3",
     {{.rows = {"MMMM", "MMMM"}, .key = clFuchsia},
      {.rows = {"RR"}, .left = 0, .top = 0, .disposal = 4},
      {.rows = {"GG"}, .left = 2, .top = 1, .disposal = 4},
      {.rows = {"B"}, .left = 1, .top = 0, .disposal = 5},
      {.rows = {"W"}, .left = 3, .top = 0, .disposal = 1}}},
    {"a figure of four colours, no entry to spare, moving over nothing",
     {{.rows = {"RGMMMM", "BWMMMM"}, .disposal = 2, .key = clFuchsia},
      {.rows = {"RG", "BW"}, .left = 2, .top = 0, .disposal = 2},
      {.rows = {"RG", "BW"}, .left = 4, .top = 0, .disposal = 2},
      {.rows = {"YY"}, .left = 0, .top = 1, .disposal = 0}}},
};

TEST(OptimizedSave, GeneratedDocumentsShowTheSameFrames) {
  for (const GeneratedCase& c : kGenerated) {
    auto doc = MakeDocument(c.frames);
    doc->SetRepeating(true);
    doc->SetRepeatTimes(3);
    const Shown before = ShownOf(*doc);
    TGIFImage saved;
    Load(saved, SaveOptimized(*doc));
    ExpectSameShow(before, ShownOf(saved), c.name);
  }
}

// A figure moving over a transparent background goes as the figure alone:
// the output clears each frame's rectangle before the next rather than
// writing every frame whole.
TEST(OptimizedSave, AFigureMovingOverNothingIsClearedNotRedrawn) {
  std::vector<FrameSpec> frames;
  for (int i = 0; i < 6; ++i) {
    std::vector<std::string> rows(12, std::string(24, 'M'));
    for (int y = 4; y < 7; ++y) rows[size_t(y)].replace(size_t(i * 3), 3, "BRB");
    frames.push_back(FrameSpec{.rows = rows, .disposal = 2, .key = clFuchsia});
  }
  auto doc = MakeDocument(frames);
  const Shown before = ShownOf(*doc);
  const std::vector<uint8_t> bytes = SaveOptimized(*doc);
  TGIFImage saved;
  Load(saved, bytes);
  ExpectSameShow(before, ShownOf(saved), "moving figure");
  ASSERT_EQ(saved.FrameCount(), 6);
  for (int32_t i = 1; i < saved.FrameCount(); ++i) {
    // The old figure cleared and the new one drawn: at most the two 3 x 3
    // squares side by side, never the 24 x 12 screen.
    EXPECT_LE(saved.FrameAt(i)->FrameWidth(), 6) << i;
    EXPECT_LE(saved.FrameAt(i)->FrameHeight(), 3) << i;
    EXPECT_EQ(saved.FrameAt(i - 1)->Disposal(), 2) << i;
  }
  EXPECT_LT(bytes.size(), SavePlain(*doc).size());
}

// Where the next frame only adds pixels, frames stay in place (disposal 1):
// clearing would only make more to draw.
TEST(OptimizedSave, FramesThatOnlyAddPixelsKeepThePreviousOne) {
  std::vector<FrameSpec> frames;
  std::vector<std::string> rows(4, std::string(8, 'M'));
  for (int i = 0; i < 4; ++i) {
    rows[1][size_t(i * 2)] = 'R';
    frames.push_back(FrameSpec{.rows = rows, .disposal = 2, .key = clFuchsia});
  }
  auto doc = MakeDocument(frames);
  const Shown before = ShownOf(*doc);
  TGIFImage saved;
  Load(saved, SaveOptimized(*doc));
  ExpectSameShow(before, ShownOf(saved), "growing line");
  for (int32_t i = 0; i + 1 < saved.FrameCount(); ++i) EXPECT_EQ(saved.FrameAt(i)->Disposal(), 1) << i;
  for (int32_t i = 1; i < saved.FrameCount(); ++i) {
    EXPECT_EQ(saved.FrameAt(i)->FrameWidth(), 1) << i;
    EXPECT_EQ(saved.FrameAt(i)->FrameHeight(), 1) << i;
  }
}

// A frame of 256 colours has no free entry for transparency: it keeps all
// its pixels, still cut to the rectangle that changes.
TEST(OptimizedSave, AFrameWithAFullTableGetsTheRectangleAlone) {
  // 254 colours in a grid, then a row of blue with one white pixel that
  // moves: 256 colours in every frame.
  auto make = [](int shift) {
    auto b = std::make_unique<TBitmap>();
    b->Allocate(16, 17, TPixelFormat::pf24bit);
    for (int k = 0; k < 256; ++k) {
      const TColor c = k < 254 ? RGB(uint8_t(k), uint8_t(k * 7), uint8_t(k * 9)) : RGB(0, 0, 200);
      b->Canvas().SetPixel(k % 16, k / 16, c);
    }
    for (int x = 0; x < 16; ++x) b->Canvas().SetPixel(x, 16, x == shift ? clWhite : RGB(0, 0, 200));
    return b;
  };
  TGIFImage doc;
  for (int i = 0; i < 3; ++i) {
    auto b = make(i);
    doc.AppendFrame(b.get());
  }
  TGIFImage plain;
  Load(plain, SavePlain(doc));
  ASSERT_EQ(plain.FrameAt(1)->PaletteSize(), 256);
  const Shown before = ShownOf(plain);
  const std::vector<uint8_t> bytes = SaveOptimized(doc);
  TGIFImage saved;
  Load(saved, bytes);
  ExpectSameShow(before, ShownOf(saved), "full tables");
  // Frames after the first hold only the changing part of the last row.
  for (int32_t i = 1; i < saved.FrameCount(); ++i) {
    EXPECT_EQ(saved.FrameAt(i)->FrameHeight(), 1) << i;
    EXPECT_LE(saved.FrameAt(i)->FrameWidth(), 2) << i;
  }
  EXPECT_LT(bytes.size(), SavePlain(doc).size());
}

// The pool's threads change nothing in the file.
TEST(OptimizedSave, OneThreadOrManyWriteTheSameFile) {
  auto doc = MakeDocument(kGenerated[1].frames);
  EXPECT_EQ(SaveOptimized(*doc, 1), SaveOptimized(*doc, 4));
}

// The corpus animations, read and written optimised, against the same file
// written plainly: what the animator shows must not change.
TEST(OptimizedSave, CorpusAnimationsShowTheSameFrames) {
  const fs::path corpus(FRAMEWELL_CORPUS_DIR);
  if (!fs::exists(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  int checked = 0;
  for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
    if (entry.path().extension() != ".gif" || fs::file_size(entry.path()) > 300000) continue;
    TGIFImage doc;
    try {
      doc.LoadFromFile(entry.path().string());
      if (doc.FrameCount() == 0 || int64_t(doc.LogicalWidth()) * doc.LogicalHeight() > 1 << 20) continue;
      // The reference: the document as the plain save writes it.
      TGIFImage plain;
      Load(plain, SavePlain(doc));
      const Shown before = ShownOf(plain);
      TGIFImage saved;
      Load(saved, SaveOptimized(doc));
      ExpectSameShow(before, ShownOf(saved), entry.path().string());
      ++checked;
    } catch (const Exception&) {
      continue;  // files the editor refuses or cannot show are not this test's
    }
  }
  EXPECT_GT(checked, 20);
}

}  // namespace
}  // namespace fw
