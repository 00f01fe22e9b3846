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

PillowView AskPillow(const std::string& python, const std::string& gif) {
  const std::string script = std::string(FRAMEWELL_SOURCE_DIR) + "/tests/scripts/pillow_gif_frames.py";
  const std::string command = python + " '" + script + "' '" + gif + "' 2>&1";
  PillowView view;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return view;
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
    } else {
      ADD_FAILURE() << "Pillow: " << line;
    }
  }
  return view;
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

}  // namespace
}  // namespace fw
