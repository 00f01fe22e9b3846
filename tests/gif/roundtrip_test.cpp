// Read, write, read again: documents read from the corpus keep their frames
// through a save; pictures of at most 256 colours come back pixel for pixel;
// an independent decoder (Pillow) accepts what the writer writes and sees
// the same frames.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gif/gif_image.h"
#include "gif/write_test_util.h"
#include "platform/bitmap.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/platform_test_util.h"
#include "support/gif_builder.h"

namespace fw {
namespace {

using test::ByteVec;

// The image data as a reader of the written file gets it: whole sub-blocks
// and a terminator (a file cut inside its image data lacks it).
ByteVec Terminated(const ByteVec& code) {
  if (code.empty()) return code;
  size_t end = 1;
  while (end < code.size()) {
    const size_t n = code[end];
    if (n == 0) return ByteVec(code.begin(), code.begin() + std::ptrdiff_t(end) + 1);
    if (code.size() - end - 1 < n) break;
    end += 1 + n;
  }
  ByteVec out(code.begin(), code.begin() + std::ptrdiff_t(end));
  out.push_back(0);
  return out;
}

// Compares the frames of a document with those of its written-and-read copy.
void ExpectSameFrames(TGIFImage& first, TGIFImage& second) {
  ASSERT_EQ(second.FrameCount(), first.FrameCount());
  EXPECT_EQ(second.SharedHeader()->GlobalTable, first.SharedHeader()->GlobalTable);
  EXPECT_EQ(second.CommentLines(), first.CommentLines());
  if (first.FrameCount() > 1) {
    EXPECT_EQ(second.Repeating(), first.Repeating());
    if (first.Repeating()) {
      EXPECT_EQ(second.RepeatTimes(), first.RepeatTimes());
    }
  }
  for (int32_t i = 0; i < first.FrameCount(); ++i) {
    SCOPED_TRACE(testing::Message() << "frame " << i);
    TGIFFrame& a = *first.FrameAt(i);
    TGIFFrame& b = *second.FrameAt(i);
    EXPECT_EQ(test::CodeStreamOf(b), Terminated(test::CodeStreamOf(a)));
    EXPECT_EQ(b.Encoding()->Colors, a.Encoding()->Colors);
    EXPECT_EQ(b.Encoding()->ImageSize, a.Encoding()->ImageSize);
    EXPECT_EQ(b.OwnColorTable(), a.OwnColorTable());
    EXPECT_EQ(b.Interlace(), a.Interlace());
    EXPECT_EQ(b.Offset().x, a.Offset().x);
    EXPECT_EQ(b.Offset().y, a.Offset().y);
    EXPECT_EQ(b.Delay(), a.Delay() / 10 * 10);
    EXPECT_EQ(b.Disposal(), a.Disposal());
    EXPECT_EQ(b.KeyColor(), a.KeyColor());
    // The very index, not only its colour: a table may hold the colour twice.
    EXPECT_EQ(b.TransparentIndex(), a.TransparentIndex());
    const TStringList* ca = a.FindComment(false);
    const TStringList* cb = b.FindComment(false);
    EXPECT_EQ(cb ? *cb : TStringList{}, ca ? *ca : TStringList{});
  }
}

std::vector<std::filesystem::path> CorpusGifs() {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::recursive_directory_iterator(FRAMEWELL_CORPUS_DIR, ec)) {
    if (e.is_regular_file() && e.path().extension() == ".gif") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(RoundTrip, CorpusDocumentsKeepTheirFrames) {
  const auto files = CorpusGifs();
  if (files.empty()) GTEST_SKIP() << "corpus not found at " << FRAMEWELL_CORPUS_DIR;
  int kept = 0, unreadable = 0, unwritable = 0;
  for (const auto& path : files) {
    SCOPED_TRACE(path.string());
    TGIFImage first;
    try {
      first.LoadFromFile(path.string());
    } catch (const Exception&) {
      ++unreadable;
      continue;
    }
    ByteVec written;
    try {
      written = test::Saved(first);
    } catch (const Exception& e) {
      // Writing decodes every frame to fit the logical screen; a frame the
      // decoder refuses stops the save.
      ++unwritable;
      continue;
    }
    TGIFImage second;
    ASSERT_NO_THROW(test::LoadBytes(second, written));
    ExpectSameFrames(first, second);
    // Writing what was read back gives the very same bytes.
    EXPECT_EQ(test::Saved(second), written);
    ++kept;
  }
  RecordProperty("kept", kept);
  std::printf("round trip: %d files kept, %d unreadable, %d not writable\n", kept, unreadable, unwritable);
  EXPECT_GE(kept, 60);
}

// One 4 x 1 frame whose table holds (10, 20, 30) at entries 0 and 3; entry
// 3 is the transparent one.
ByteVec KeyColourTwice() {
  using test::Rgb;
  const std::vector<Rgb> twice = {{10, 20, 30}, {255, 0, 0}, {0, 255, 0}, {10, 20, 30}};
  return test::GifBuilder()
      .Header()
      .Screen(test::ScreenOf(4, 1, test::ColorTableDesc{twice}))
      .GraphicControl(10, 1, 3)
      .Image(test::ImageOf(4, 1, {0, 3, 1, 3}))
      .Trailer()
      .Build();
}

TEST(RoundTrip, TheTransparentIndexStaysWhenItsColourIsInTheTableTwice) {
  TGIFImage doc;
  test::LoadBytes(doc, KeyColourTwice());
  ASSERT_EQ(doc.FrameAt(0)->TransparentIndex(), 3);
  const ByteVec written = test::Saved(doc);
  TGIFImage back;
  test::LoadBytes(back, written);
  EXPECT_EQ(back.FrameAt(0)->TransparentIndex(), 3);
  EXPECT_EQ(back.FrameAt(0)->KeyColor(), RGB(10, 20, 30));
  EXPECT_EQ(test::Saved(back), written);
  // Other changes to the frame keep the index too.
  back.FrameAt(0)->SetDelay(500);
  back.FrameAt(0)->SetDisposal(DisposeToBackground);
  TGIFImage again;
  test::LoadBytes(again, test::Saved(back));
  EXPECT_EQ(again.FrameAt(0)->TransparentIndex(), 3);
  // A transparent colour set anew takes the first entry of that colour.
  TGIFFrame& frame = *again.FrameAt(0);
  frame.SetKeyColor(RGB(255, 0, 0));
  frame.SetKeyColor(RGB(10, 20, 30));
  TGIFImage changed;
  test::LoadBytes(changed, test::Saved(again));
  EXPECT_EQ(changed.FrameAt(0)->TransparentIndex(), 0);
}

TEST(RoundTrip, ChangedDelayDisposalAndKeyColourRewriteTheControlBlock) {
  const std::string path = std::string(FRAMEWELL_CORPUS_DIR) + "/peterdn/animated_transparent_loop.gif";
  if (!FileExists(path)) GTEST_SKIP() << "corpus file missing: " << path;
  TGIFImage doc;
  doc.LoadFromFile(path);
  ASSERT_GE(doc.FrameCount(), 2);
  TGIFFrame& frame = *doc.FrameAt(1);
  const ColorEntry third = frame.Encoding()->Colors.Entries[2];
  frame.SetDelay(770);
  frame.SetDisposal(DisposeToPrevious);
  frame.SetKeyColor(EntryToColor(third));
  TGIFImage back;
  test::LoadBytes(back, test::Saved(doc));
  TGIFFrame& b = *back.FrameAt(1);
  EXPECT_EQ(b.Delay(), 770);
  EXPECT_EQ(b.Disposal(), DisposeToPrevious);
  EXPECT_EQ(b.KeyColor(), EntryToColor(third));
  EXPECT_EQ(test::CodeStreamOf(b), test::CodeStreamOf(frame));
}

TEST(RoundTrip, FrameWithoutPixelsKeepsItsZeroWidth) {
  // Found by the round-trip fuzzer: a frame 0 wide on a screen 0 wide, far
  // to the right. Its stored size is written as it is; the written screen
  // fits the frame's offset, and a reader takes the 0 as that screen's width.
  const std::string path = std::string(FRAMEWELL_SOURCE_DIR) +
                           "/tests/data/crashers/roundtrip-zero-width-frame-at-far-offset.gif";
  TGIFImage doc;
  doc.LoadFromFile(path);
  ASSERT_EQ(doc.FrameCount(), 1);
  ASSERT_EQ(doc.FrameAt(0)->Encoding()->ImageSize, (GifSize{0, 10496}));
  const ByteVec written = test::Saved(doc);
  ASSERT_GE(written.size(), 13u + 12u + 8u + 10u);
  EXPECT_EQ(std::vector<uint8_t>(written.begin() + 6, written.begin() + 10),
            (std::vector<uint8_t>{0x00, 0xFF, 0x00, 0x05}));  // 65280 x 1280
  const size_t descriptor = 13 + 12 + 8;                       // after the table and the control block
  ASSERT_EQ(written[descriptor], 0x2C);
  EXPECT_EQ(std::vector<uint8_t>(written.begin() + std::ptrdiff_t(descriptor) + 1,
                                 written.begin() + std::ptrdiff_t(descriptor) + 9),
            (std::vector<uint8_t>{0x00, 0xFF, 0x00, 0x05, 0x00, 0x00, 0x00, 0x29}));
  // Read back, the frame stands for 65280 x 10496 pixels: refused, not a crash.
  TGIFImage back;
  EXPECT_THAT([&] { test::LoadBytes(back, written); },
              testing::ThrowsMessage<Exception>(testing::StrEq("Frame 0 (65280 x 10496) is too large")));
}

TEST(RoundTrip, PictureOfAtMost256ColoursComesBackExactly) {
  // 24 x 10 pixels of 240 different colours, some more frequent than others.
  std::vector<std::vector<TColor>> rows(10, std::vector<TColor>(24));
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 24; ++x) {
      const int k = (y * 24 + x) % 240;
      rows[size_t(y)][size_t(x)] = RGB(uint8_t(k * 7), uint8_t(255 - k), uint8_t((k * 13) & 0xFF));
    }
  auto picture = test::ColorBitmap(rows);
  TGIFImage doc;
  doc.AppendFrame(picture.get());
  auto second = test::SolidBitmap(5, 5, RGB(1, 2, 3));
  doc.AppendFrame(second.get());
  TGIFImage back;
  test::LoadBytes(back, test::Saved(doc));
  ASSERT_EQ(back.FrameCount(), 2);
  TBitmap& decoded = *back.FrameAt(0)->FrameBitmap();
  ASSERT_EQ(decoded.Width(), 24);
  ASSERT_EQ(decoded.Height(), 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 24; ++x) ASSERT_EQ(decoded.PixelColor(x, y), rows[size_t(y)][size_t(x)]) << x << "," << y;
  EXPECT_EQ(back.FrameAt(1)->FrameBitmap()->PixelColor(4, 4), RGB(1, 2, 3));
}

// ---- Pillow -----------------------------------------------------------------------

struct PillowFrame {
  int duration = 0;
  int disposal = 0;
  std::string transparency;
  std::string size;
  std::string rgba;  // hex
};

struct PillowView {
  int frames = -1;
  std::string error;  // Pillow refused the file
  std::string loop;
  std::vector<PillowFrame> frame;
};

// A Python interpreter that has Pillow, or empty.
std::string PythonWithPillow() {
  for (const char* python : {"python3", "/usr/bin/python3"}) {
    const std::string probe = std::string(python) + " -c 'import PIL' >/dev/null 2>&1";
    if (std::system(probe.c_str()) == 0) return python;
  }
  return {};
}

// Pillow's view of each file, in order, from one run of the script (Pillow
// takes a while to start). With `digest`, each frame's rgba is the SHA-256
// of its bytes.
std::vector<PillowView> AskPillowMany(const std::string& python, const std::vector<std::string>& gifs,
                                      bool digest = false) {
  const std::string script = std::string(FRAMEWELL_SOURCE_DIR) + "/tests/scripts/pillow_gif_frames.py";
  std::string command = python + " '" + script + "'" + (digest ? " --digest" : "");
  for (const std::string& gif : gifs) command += " '" + gif + "'";
  command += " 2>&1";
  std::vector<PillowView> views;
  if (gifs.size() == 1) views.emplace_back();
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return views;
  std::string output;
  char buffer[1 << 16];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  ::pclose(pipe);
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::string key;
    in >> key;
    if (key == "file") {
      views.emplace_back();
      continue;
    }
    if (views.empty()) {
      ADD_FAILURE() << "Pillow: " << line;
      continue;
    }
    PillowView& view = views.back();
    if (key == "frames") {
      in >> view.frames;
    } else if (key == "loop") {
      in >> view.loop;
    } else if (key == "frame") {
      PillowFrame f;
      int index;
      std::string word;
      in >> index >> word >> f.duration >> word >> f.disposal >> word >> f.transparency >> word >> f.size >>
          word >> f.rgba;
      view.frame.push_back(f);
    } else if (key == "error") {
      view.error = line;
    } else {
      ADD_FAILURE() << "Pillow: " << line;
    }
  }
  return views;
}

PillowView AskPillow(const std::string& python, const std::string& gif, bool digest = false) {
  std::vector<PillowView> views = AskPillowMany(python, {gif}, digest);
  return views.empty() ? PillowView{} : views.front();
}

std::string Hex(const ByteVec& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// RGBA of a bitmap as Pillow converts an opaque frame.
ByteVec Rgba(TBitmap& bitmap, TColor transparent = clNone) {
  ByteVec out;
  for (int32_t y = 0; y < bitmap.Height(); ++y)
    for (int32_t x = 0; x < bitmap.Width(); ++x) {
      const TColor c = bitmap.PixelColor(x, y);
      out.insert(out.end(), {GetRValue(c), GetGValue(c), GetBValue(c), uint8_t(c == transparent ? 0 : 255)});
    }
  return out;
}

TEST(RoundTripPillow, AcceptsADocumentBuiltFromPictures) {
  const std::string python = PythonWithPillow();
  if (python.empty()) GTEST_SKIP() << "python3 with PIL (Pillow) not available";
  test::TempDir dir;

  // Frame 0: 1 bit with a transparent colour; frames 1 and 2: true colour,
  // full size and opaque, so that Pillow's composed frames are the pictures.
  auto first = test::IndexedBitmap(TPixelFormat::pf1bit, {test::Quad(10, 20, 30), test::Quad(250, 240, 230)},
                                   {{0, 1, 1, 0}, {1, 0, 0, 1}, {0, 0, 1, 1}});
  auto second = test::ColorBitmap({{clRed, clLime, clBlue, clWhite},
                                   {clBlack, clYellow, clAqua, clFuchsia},
                                   {clGray, clSilver, clMaroon, clTeal}});
  auto third = test::SolidBitmap(4, 3, RGB(12, 34, 56));
  TGIFImage doc;
  doc.AppendFrame(first.get());
  doc.AppendFrame(second.get());
  doc.AppendFrame(third.get());
  doc.FrameAt(0)->SetKeyColor(RGB(250, 240, 230));
  doc.FrameAt(0)->SetDelay(1234);
  doc.FrameAt(1)->SetDelay(100);
  doc.FrameAt(1)->SetDisposal(DisposeToBackground);
  doc.FrameAt(2)->SetDelay(55);
  doc.FrameAt(2)->SetDisposal(DisposeNone);
  doc.SetRepeating(true);
  doc.SetRepeatTimes(7);
  const std::string path = dir.Path("built.gif");
  doc.SaveToFile(path);

  const PillowView view = AskPillow(python, path);
  ASSERT_EQ(view.frames, 3);
  EXPECT_EQ(view.loop, "7");
  ASSERT_EQ(view.frame.size(), 3u);
  EXPECT_EQ(view.frame[0].duration, 1230);
  EXPECT_EQ(view.frame[1].duration, 100);
  EXPECT_EQ(view.frame[2].duration, 50);
  EXPECT_EQ(view.frame[0].disposal, 0);
  EXPECT_EQ(view.frame[1].disposal, 2);
  EXPECT_EQ(view.frame[2].disposal, 1);
  EXPECT_EQ(view.frame[0].transparency, "1");
  EXPECT_EQ(view.frame[0].size, "4x3");
  // Pillow keeps the colour of a transparent pixel and gives it alpha 0.
  EXPECT_EQ(view.frame[0].rgba, Hex(Rgba(*first, RGB(250, 240, 230))));
  EXPECT_EQ(view.frame[1].rgba, Hex(Rgba(*second)));
  EXPECT_EQ(view.frame[2].rgba, Hex(Rgba(*third)));
}

TEST(RoundTripPillow, SeesTheSameFramesInAResavedFile) {
  const std::string python = PythonWithPillow();
  if (python.empty()) GTEST_SKIP() << "python3 with PIL (Pillow) not available";
  const std::vector<std::string> names = {
      "peterdn/animated_loop_interlaced.gif",
      "peterdn/animated_loop_variable_delay.gif",
      "peterdn/animated_noloop.gif",
      "peterdn/animated_transparent_frame_restorebackground_loop.gif",
      "peterdn/animated_transparent_frame_restoreprev_loop.gif",
      "peterdn/static_transparent.gif",
      "wuffs/muybridge.gif",
  };
  test::TempDir dir;
  int compared = 0;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string original = std::string(FRAMEWELL_CORPUS_DIR) + "/" + name;
    if (!FileExists(original)) continue;
    TGIFImage doc;
    doc.LoadFromFile(original);
    const std::string resaved = dir.Path("resaved.gif");
    doc.SaveToFile(resaved);
    const PillowView before = AskPillow(python, original);
    const PillowView after = AskPillow(python, resaved);
    ASSERT_GT(before.frames, 0);
    EXPECT_EQ(after.frames, before.frames);
    EXPECT_EQ(after.loop, before.loop);
    ASSERT_EQ(after.frame.size(), before.frame.size());
    for (size_t i = 0; i < before.frame.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "frame " << i);
      EXPECT_EQ(after.frame[i].duration, before.frame[i].duration);
      EXPECT_EQ(after.frame[i].disposal, before.frame[i].disposal);
      EXPECT_EQ(after.frame[i].transparency, before.frame[i].transparency);
      EXPECT_EQ(after.frame[i].size, before.frame[i].size);
      EXPECT_TRUE(after.frame[i].rgba == before.frame[i].rgba) << "pixels differ";
    }
    ++compared;
  }
  if (compared == 0) GTEST_SKIP() << "corpus not found at " << FRAMEWELL_CORPUS_DIR;
}

// The alpha bytes of Pillow's hex RGBA.
std::string AlphaOf(const std::string& rgba_hex) {
  std::string alpha;
  for (size_t i = 6; i + 2 <= rgba_hex.size(); i += 8) alpha += rgba_hex.substr(i, 2);
  return alpha;
}

// Pillow's hex RGBA of one pixel.
std::string PixelOf(const std::string& rgba_hex, size_t index) { return rgba_hex.substr(index * 8, 8); }

TEST(RoundTripPillow, TheTransparentIndexOfATableWithTheKeyColourTwice) {
  const std::string python = PythonWithPillow();
  if (python.empty()) GTEST_SKIP() << "python3 with PIL (Pillow) not available";
  test::TempDir dir;
  const std::string original = dir.Path("twice.gif"), resaved = dir.Path("resaved.gif");
  const ByteVec bytes = KeyColourTwice();
  WriteFileAtomic(original, bytes);
  TGIFImage doc;
  test::LoadBytes(doc, bytes);
  doc.SaveToFile(resaved);
  const PillowView before = AskPillow(python, original), after = AskPillow(python, resaved);
  ASSERT_EQ(before.frame.size(), 1u);
  ASSERT_EQ(after.frame.size(), 1u);
  EXPECT_EQ(before.frame[0].transparency, "3");
  EXPECT_EQ(after.frame[0].transparency, "3");
  // Pixels of index 0 stay opaque, those of index 3 stay transparent.
  EXPECT_EQ(AlphaOf(after.frame[0].rgba), "ff00ff00");
  EXPECT_EQ(after.frame[0].rgba, before.frame[0].rgba);
}

TEST(RoundTripPillow, AValueBeyondTheColourTableShiftsNoPixel) {
  const std::string python = PythonWithPillow();
  if (python.empty()) GTEST_SKIP() << "python3 with PIL (Pillow) not available";
  test::TempDir dir;
  // Code size 8 over a two-colour table: 5 is one pixel value the table does
  // not hold; the pixels after it keep their places, as Pillow sees them.
  test::ImageDesc image = test::ImageOf(5, 1, {0, 1, 5, 1, 0});
  image.min_code_size = 8;
  const ByteVec bytes = test::GifBuilder()
                            .Header()
                            .Screen(test::ScreenOf(5, 1, test::ColorTableDesc{{{200, 10, 10}, {10, 10, 200}}}))
                            .Image(image)
                            .Trailer()
                            .Build();
  const std::string path = dir.Path("beyond.gif");
  WriteFileAtomic(path, bytes);
  TGIFImage doc;
  test::LoadBytes(doc, bytes);
  TBitmap& ours = *doc.FrameAt(0)->FrameBitmap();
  const std::string rgba = Hex(Rgba(ours));
  const PillowView view = AskPillow(python, path);
  ASSERT_EQ(view.frame.size(), 1u);
  for (size_t i : {0u, 1u, 3u, 4u}) EXPECT_EQ(PixelOf(rgba, i), PixelOf(view.frame[0].rgba, i)) << "pixel " << i;
  EXPECT_EQ(ours.PixelColor(2, 0), RGB(200, 10, 10));  // index 0
}

TEST(RoundTripPillow, APhotoKeepsItsTransparentColourThroughTheReduction) {
  const std::string python = PythonWithPillow();
  if (python.empty()) GTEST_SKIP() << "python3 with PIL (Pillow) not available";
  test::TempDir dir;
  // A photo-like picture of far more colours than a palette holds, with
  // pure white among near-white noise; white is the transparent colour.
  const int32_t w = 64, h = 40;
  std::vector<std::vector<TColor>> rows(static_cast<size_t>(h), std::vector<TColor>(static_cast<size_t>(w)));
  uint32_t seed = 99;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 24;
  };
  std::string expected_alpha;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      TColor c = RGB(uint8_t(x * 4 + next() % 4), uint8_t(y * 6 + next() % 4), uint8_t(next()));
      if (x >= 40) c = next() % 4 == 0 ? clWhite : RGB(250 + next() % 6, 250 + next() % 6, 250 + next() % 6);
      rows[size_t(y)][size_t(x)] = c;
      expected_alpha += c == clWhite ? "00" : "ff";
    }
  auto picture = test::ColorBitmap(rows);
  TGIFImage doc;
  doc.AppendFrame(picture.get());
  doc.FrameAt(0)->SetKeyColor(clWhite);
  const std::string path = dir.Path("photo.gif");
  doc.SaveToFile(path);
  TGIFImage back;
  back.LoadFromFile(path);
  const PillowView view = AskPillow(python, path);
  ASSERT_EQ(view.frame.size(), 1u);
  EXPECT_EQ(view.frame[0].transparency, std::to_string(back.FrameAt(0)->TransparentIndex()));
  EXPECT_EQ(AlphaOf(view.frame[0].rgba), expected_alpha);
}

// Every corpus file this program reads and writes keeps, as Pillow sees it,
// its frames' timing and transparent index, and (where the writer keeps the
// logical screen) every composed pixel with its alpha. The writer fits the
// logical screen to the frames, which changes Pillow's canvas for files whose
// frames do not fill theirs or stick out of it; their pixels are compared
// through this program's own reading in CorpusDocumentsKeepTheirFrames.
TEST(RoundTripPillow, ResavedCorpusKeepsItsPixelsAndTransparency) {
  const std::string python = PythonWithPillow();
  if (python.empty()) GTEST_SKIP() << "python3 with PIL (Pillow) not available";
  const auto files = CorpusGifs();
  if (files.empty()) GTEST_SKIP() << "corpus not found at " << FRAMEWELL_CORPUS_DIR;
  test::TempDir dir;
  std::vector<std::string> originals, resaved;
  std::vector<bool> same_screen;
  for (const auto& path : files) {
    SCOPED_TRACE(path.string());
    TGIFImage doc;
    const std::string out = dir.Path("resaved-" + std::to_string(resaved.size()) + ".gif");
    int32_t width = 0, height = 0;
    try {
      doc.LoadFromFile(path.string());
      width = doc.LogicalWidth();
      height = doc.LogicalHeight();
      doc.SaveToFile(out);
    } catch (const Exception&) {
      continue;  // not read or not written: nothing to compare
    }
    if (doc.Damaged()) continue;  // what was lost on reading is not written
    TGIFImage back;
    back.LoadFromFile(out);
    originals.push_back(path.string());
    resaved.push_back(out);
    same_screen.push_back(back.LogicalWidth() == width && back.LogicalHeight() == height);
  }
  const std::vector<PillowView> before = AskPillowMany(python, originals, true);
  const std::vector<PillowView> after = AskPillowMany(python, resaved, true);
  ASSERT_EQ(before.size(), originals.size());
  ASSERT_EQ(after.size(), resaved.size());
  int compared = 0, pixels_compared = 0;
  for (size_t k = 0; k < originals.size(); ++k) {
    SCOPED_TRACE(originals[k]);
    if (!before[k].error.empty() || before[k].frames <= 0) continue;  // Pillow refuses the original
    EXPECT_EQ(after[k].error, "");
    EXPECT_EQ(after[k].frames, before[k].frames);
    ASSERT_EQ(after[k].frame.size(), before[k].frame.size());
    for (size_t i = 0; i < before[k].frame.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "frame " << i);
      EXPECT_EQ(after[k].frame[i].duration, before[k].frame[i].duration);
      EXPECT_EQ(after[k].frame[i].disposal, before[k].frame[i].disposal);
      EXPECT_EQ(after[k].frame[i].transparency, before[k].frame[i].transparency);
      if (same_screen[k]) {
        EXPECT_EQ(after[k].frame[i].size, before[k].frame[i].size);
        EXPECT_EQ(after[k].frame[i].rgba, before[k].frame[i].rgba) << "pixels or alpha differ";
      }
    }
    ++compared;
    pixels_compared += same_screen[k];
  }
  RecordProperty("compared", compared);
  std::printf("Pillow after a save: %d files compared, %d of them pixel for pixel\n", compared, pixels_compared);
  EXPECT_GT(compared, 60);
  EXPECT_GT(pixels_compared, 50);
}

}  // namespace
}  // namespace fw
