// Composed canvases of third-party animations against the canvases another
// compositor made of them (one PNG per frame: the whole screen after that
// frame). A pixel the PNG leaves fully transparent must be background in our
// picture (the key colour or the background colour the composition chose);
// every other pixel must have exactly the PNG's colour.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "gif/gif_image.h"
#include "playback/gif_animator.h"

namespace fw {
namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = fs::path(FRAMEWELL_CORPUS_DIR) / "peterdn";

struct Rgba {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // 4 bytes a pixel, rows top-down
};

bool ReadPng(const fs::path& path, Rgba& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGBA;
  out.width = int(image.width);
  out.height = int(image.height);
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  return true;
}

// Pixels of our picture that differ from the PNG, as described above; a size
// difference counts every pixel.
int Mismatches(TBitmap& ours, const Rgba& expected) {
  if (ours.Width() != expected.width || ours.Height() != expected.height) {
    return expected.width * expected.height;
  }
  const TColor background = ours.GetTransparent() ? ours.TransparentColor() & 0x00FFFFFF
                                                  : ours.Canvas().BrushColor() & 0x00FFFFFF;
  int bad = 0;
  for (int y = 0; y < expected.height; ++y) {
    for (int x = 0; x < expected.width; ++x) {
      const uint8_t* p = &expected.pixels[(size_t(y) * size_t(expected.width) + size_t(x)) * 4];
      const TColor c = ours.Canvas().Pixel(x, y) & 0x00FFFFFF;
      if (p[3] == 0) {
        bad += c != background;
      } else {
        bad += c != RGB(p[0], p[1], p[2]);
      }
    }
  }
  return bad;
}

// Every file of the set: disposal 1, 2 and 3, key colours, interlacing,
// frames reaching past the screen.
const char* const kFiles[] = {
    "static_nontransparent",
    "static_transparent",
    "animated_noloop",
    "animated_loop",
    "animated_loop_interlaced",
    "animated_loop_variable_delay",
    "animated_transparent_loop",
    "animated_transparent_restoreprev_loop",
    "animated_transparent_firstframerestoreprev_loop",
    "animated_transparent_frame_norestore_loop",
    "animated_transparent_frame_restorebackground_loop",
    "animated_transparent_frame_restoreprev_loop",
    "animated_transparent_loop_frames_out_of_bounds",
};

std::vector<fs::path> ExpectedFrames(const std::string& name) {
  std::vector<fs::path> frames;
  const fs::path single = kCorpus / "frames" / (name + ".png");
  if (fs::exists(single)) return {single};
  for (int i = 0;; ++i) {
    const fs::path p = kCorpus / "frames" / (name + "-" + std::to_string(i) + ".png");
    if (!fs::exists(p)) break;
    frames.push_back(p);
  }
  return frames;
}

TEST(CorpusCompose, PeterdnCanvasesFromScratchAndSteppingForward) {
  if (!fs::exists(kCorpus)) GTEST_SKIP() << "corpus not found at " << kCorpus;
  std::ostringstream summary;
  for (const char* name : kFiles) {
    SCOPED_TRACE(name);
    TGIFImage doc;
    doc.LoadFromFile((kCorpus / (std::string(name) + ".gif")).string());
    const std::vector<fs::path> expected = ExpectedFrames(name);
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(doc.FrameCount(), int32_t(expected.size()));

    TGIFAnimator stepping;
    stepping.SetTransparent(doc.GetTransparent());
    stepping.SetImage(&doc);
    int cross_bad = 0;
    for (int32_t i = 0; i < doc.FrameCount(); ++i) {
      Rgba png;
      ASSERT_TRUE(ReadPng(expected[size_t(i)], png)) << expected[size_t(i)];
      TColor key = clNone;
      const int bad_step = Mismatches(*stepping.ComposeFrame(i, key), png);
      // The comparison tells frames apart: against the next frame's canvas
      // (the animations here change every frame) this picture fails.
      if (doc.FrameCount() > 1) {
        Rgba next;
        ASSERT_TRUE(ReadPng(expected[size_t(i + 1) % expected.size()], next));
        key = clNone;
        cross_bad += Mismatches(*stepping.ComposeFrame(i, key), next) > 0;
      }
      TGIFAnimator scratch;
      scratch.SetTransparent(doc.GetTransparent());
      scratch.SetImage(&doc);
      key = clNone;
      const int bad_scratch = Mismatches(*scratch.ComposeFrame(i, key), png);
      summary << name << " frame " << i << ": " << bad_step << " stepping, " << bad_scratch
              << " from scratch\n";
      EXPECT_EQ(bad_step, 0) << "frame " << i << " stepping forward";
      EXPECT_EQ(bad_scratch, 0) << "frame " << i << " from scratch";
    }
    if (doc.FrameCount() > 1) EXPECT_EQ(cross_bad, doc.FrameCount());
  }
  RecordProperty("summary", summary.str());
  if (HasFailure()) std::cout << summary.str();
}

// The client area as the animator paints it for frame `index` (its
// transparent pixels left clear, alpha 0), as a 64-bit FNV-1a digest: a
// corpus animation's frames are too many to keep whole.
uint64_t Painted(TGIFAnimator& a, int32_t index, std::vector<uint32_t>& px) {
  a.SetFrameIndex(index);
  const int32_t w = a.Image().LogicalWidth(), h = a.Image().LogicalHeight();
  px.resize(size_t(w) * size_t(h));
  a.RenderClient(px.data(), w, h, w, clBtnFace);
  uint64_t digest = 14695981039346656037ull;
  for (const uint32_t p : px) digest = (digest ^ p) * 1099511628211ull;
  return digest;
}

// Every frame of every corpus animation looks the same whichever way it is
// reached: stepping forward from frame 0, composed from scratch by a fresh
// animator, or composed from scratch by one that goes backwards through the
// frames (and so starts from the screens it kept on the way).
TEST(CorpusCompose, EveryFrameFromScratchEqualsSteppingToIt) {
  if (!fs::exists(FRAMEWELL_CORPUS_DIR)) GTEST_SKIP() << "corpus not found at " << FRAMEWELL_CORPUS_DIR;
  int animations = 0;
  for (const auto& entry : fs::recursive_directory_iterator(FRAMEWELL_CORPUS_DIR)) {
    if (entry.path().extension() != ".gif") continue;
    TGIFImage doc;
    try {
      doc.LoadFromFile(entry.path().string());
    } catch (const std::exception&) {
      continue;  // a file the reader refuses has nothing to play
    }
    if (doc.FrameCount() < 2 || doc.LogicalWidth() < 1 || doc.LogicalHeight() < 1) continue;
    SCOPED_TRACE(entry.path().string());
    TGIFAnimator stepping, backwards;
    for (TGIFAnimator* a : {&stepping, &backwards}) {
      a->SetTransparent(doc.GetTransparent());
      a->SetImage(&doc);
    }
    const int32_t n = doc.FrameCount();
    std::vector<uint64_t> forward;
    std::vector<uint32_t> px;
    try {
      for (int32_t i = 0; i < n; ++i) forward.push_back(Painted(stepping, i, px));
    } catch (const std::exception&) {
      continue;  // a frame that cannot be decoded: no picture to compare
    }
    ++animations;
    for (int32_t i = n - 1; i >= 0; --i) {
      EXPECT_EQ(Painted(backwards, i, px), forward[size_t(i)]) << "frame " << i << " going backwards";
    }
    // A fresh animator replays from the start for each frame: the first
    // frames are enough to show it, and keep the test short.
    for (int32_t i = 0; i < std::min<int32_t>(n, 12); ++i) {
      TGIFAnimator fresh;
      fresh.SetTransparent(doc.GetTransparent());
      fresh.SetImage(&doc);
      EXPECT_EQ(Painted(fresh, i, px), forward[size_t(i)]) << "frame " << i << " from scratch";
    }
  }
  EXPECT_GT(animations, 10);
}

}  // namespace
}  // namespace fw
