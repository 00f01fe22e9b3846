// Playback: copying a document into the preview's animator, and composing
// the frames of a running animation.
//
//   BM_AssignDocument/tiny_N        TGIFImage::Assign of a document of N 1 x 1
//                                   frames read from a file (frames kept
//                                   encoded), into a fresh document; the cost
//                                   must grow linearly with N
//   BM_ComposeStep/anim300_300x480  one step of TGIFAnimator::ComposeFrame
//                                   stepping forward through a 300-frame
//                                   300 x 480 animation, all frames decoded
//                                   beforehand: the incremental step (the
//                                   wrap to frame 0, one step in 300,
//                                   composes from scratch)
//   BM_ComposePassCold/anim300_300x480
//                                   a pass of 300 steps on a fresh copy, so
//                                   each step also decodes its frame (the
//                                   first pass of a preview)
//   BM_KeyedStretch/<bits>bit_300x480_to_600x960
//                                   StretchDrawKeyedIndex of one 300 x 480
//                                   indexed picture (1, 4 or 8 bits) keyed on
//                                   one index, doubled onto a 24-bit canvas:
//                                   the keyed drawing of a frame in the editor
//   BM_JumpLast, BM_JumpPrevious, BM_ComposeAhead (below): the preview's
//                                   Last and Previous, and the pass that
//                                   composes ahead after Test, on
//                                   300 keyed 640 x 480 frames, where one
//                                   pixel, (320, 240), is transparent in
//                                   every frame
// items_per_second of the two compose cases is steps per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gif/gif_image.h"
#include "platform/bitmap.h"
#include "platform/keyed_draw.h"
#include "platform/stream.h"
#include "playback/gif_animator.h"
#include "bench_main.h"
#include "workloads.h"

namespace fw::bench {
namespace {

constexpr int32_t kWidth = 300, kHeight = 480;
constexpr int kFrames = 300;

std::unique_ptr<TGIFImage> ReadDocument(const std::vector<uint8_t>& file) {
  TMemoryStream input(file);
  auto doc = std::make_unique<TGIFImage>();
  doc->LoadFromStream(input);
  return doc;
}

void BM_AssignDocument(benchmark::State& state, int frames) {
  const std::unique_ptr<TGIFImage> source = ReadDocument(AnimationFile(1, 1, frames));
  if (source->FrameCount() != frames) {
    state.SkipWithError("the workload did not read as the expected frames");
    return;
  }
  for (auto _ : state) {
    TGIFImage copy;
    copy.Assign(source.get());
    benchmark::DoNotOptimize(copy.FrameCount());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * frames);
  state.counters["frames"] = frames;
}

const TGIFImage& Animation() {
  static const std::unique_ptr<TGIFImage> doc = ReadDocument(AnimationFile(kWidth, kHeight, kFrames));
  return *doc;
}

// One pass over every frame, stepping forward from frame 1 and wrapping to 0.
void Pass(TGIFAnimator& animator) {
  for (int32_t i = 1; i <= kFrames; ++i) {
    TColor key = clNone;
    benchmark::DoNotOptimize(animator.ComposeFrame(i % kFrames, key));
  }
}

void BM_ComposeStep(benchmark::State& state) {
  TGIFAnimator animator;
  animator.SetImage(const_cast<TGIFImage*>(&Animation()));
  if (animator.Image().FrameCount() != kFrames || animator.Image().LogicalWidth() != kWidth ||
      animator.Image().LogicalHeight() != kHeight) {
    state.SkipWithError("the workload did not read as 300 frames of 300 x 480");
    return;
  }
  TColor key = clNone;
  animator.ComposeFrame(0, key);
  Pass(animator);  // decodes every frame once
  int32_t next = 1;
  for (auto _ : state) {
    key = clNone;
    benchmark::DoNotOptimize(animator.ComposeFrame(next, key));
    next = (next + 1) % kFrames;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_ComposePassCold(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto animator = std::make_unique<TGIFAnimator>();
    animator->SetImage(const_cast<TGIFImage*>(&Animation()));
    TColor key = clNone;
    animator->ComposeFrame(0, key);
    state.ResumeTiming();
    Pass(*animator);
    state.PauseTiming();
    animator.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}

// The jumps of the preview's Last and Previous buttons on an animation where
// no frame covers the screen with opaque pixels (each of the 300 full-screen
// 640 x 480 frames has a key colour its pixels use), so that the picture of
// any frame depends on every frame before it.
const TGIFImage& KeyedAnimation() {
  static const std::unique_ptr<TGIFImage> doc = [] {
    auto d = ReadDocument(AnimationFile(640, 480, kFrames));
    for (int32_t i = 0; i < d->FrameCount(); ++i) {
      TGIFFrame& f = *d->FrameAt(i);
      f.SetKeyColor(f.FrameBitmap()->PixelColor(320, 240));
      f.NewBitmap();  // decoded again when composed, as after opening
    }
    return d;
  }();
  return *doc;
}

std::unique_ptr<TGIFAnimator> KeyedAnimator(bool ahead = false) {
  auto animator = std::make_unique<TGIFAnimator>();
  animator->SetComposeAhead(ahead);
  animator->SetImage(const_cast<TGIFImage*>(&KeyedAnimation()));
  return animator;
}

//   BM_JumpLast/cold       Last right after Test: frame 0 composed, nothing
//                          else seen yet, no composing ahead (the walk back
//                          decodes every frame for the one open pixel)
//   BM_JumpLast/cold_ahead_running
//                          the same with composing ahead on, Last at once:
//                          the pass has just begun
//   BM_JumpLast/cold_ahead_done
//                          Last after the pass that composes ahead has ended
//                          (nothing played)
//   BM_JumpLast/played     Last after one pass of playback, from frame 150
//   BM_JumpPrevious/played Previous after one pass, from frame i to i - 1
//   BM_JumpPrevious/ahead_done
//                          Previous from frame i to i - 1 after the pass
//                          that composes ahead, nothing played (the pass
//                          freed the frames it decoded)
enum class Cold { kNoAhead, kAheadRunning, kAheadDone };

void BM_JumpLastCold(benchmark::State& state, Cold cold) {
  for (auto _ : state) {
    state.PauseTiming();
    auto animator = KeyedAnimator(cold != Cold::kNoAhead);
    TColor key = clNone;
    animator->ComposeFrame(0, key);
    if (cold == Cold::kAheadDone) animator->WaitComposeAhead();
    state.ResumeTiming();
    key = clNone;
    benchmark::DoNotOptimize(animator->ComposeFrame(kFrames - 1, key));
    state.PauseTiming();
    animator.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}

// BM_ComposeAhead: the whole pass that composes ahead, from the new image
// (SetImage, as Test does) to its end: how long after Test the figure of
// BM_JumpLast/cold_ahead_done holds. Most of it runs in the pass's thread.
void BM_ComposeAhead(benchmark::State& state) {
  for (auto _ : state) {
    auto animator = std::make_unique<TGIFAnimator>();
    animator->SetComposeAhead(true);
    animator->SetImage(const_cast<TGIFImage*>(&KeyedAnimation()));
    animator->WaitComposeAhead();
    state.PauseTiming();
    animator.reset();
    state.ResumeTiming();
  }
  // The time is the wall clock's: the main thread only waits.
  state.counters["frames"] = kFrames;
}

void BM_JumpLastPlayed(benchmark::State& state) {
  auto animator = KeyedAnimator();
  TColor key = clNone;
  for (int32_t i = 0; i < kFrames; ++i) animator->ComposeFrame(i, key);
  for (auto _ : state) {
    state.PauseTiming();
    key = clNone;
    animator->ComposeFrame(150, key);
    state.ResumeTiming();
    key = clNone;
    benchmark::DoNotOptimize(animator->ComposeFrame(kFrames - 1, key));
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_JumpPrevious(benchmark::State& state, bool ahead) {
  auto animator = KeyedAnimator(ahead);
  TColor key = clNone;
  if (ahead) {
    animator->ComposeFrame(0, key);
    animator->WaitComposeAhead();
    key = clNone;
    animator->ComposeFrame(kFrames - 1, key);
  } else {
    for (int32_t i = 0; i < kFrames; ++i) animator->ComposeFrame(i, key);
  }
  int32_t index = kFrames - 1;
  for (auto _ : state) {
    index = index > 1 ? index - 1 : kFrames - 1;
    key = clNone;
    benchmark::DoNotOptimize(animator->ComposeFrame(index, key));
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}

// A picture of `bits` per pixel whose indices run in diagonal stripes over
// every entry, so that about one pixel in 2^bits is the key.
void BM_KeyedStretch(benchmark::State& state, int bits) {
  TBitmap picture;
  picture.Allocate(kWidth, kHeight, bits == 1 ? TPixelFormat::pf1bit
                                   : bits == 4 ? TPixelFormat::pf4bit
                                               : TPixelFormat::pf8bit);
  const int entries = 1 << bits;
  for (int32_t y = 0; y < kHeight; ++y) {
    uint8_t* row = picture.ScanLine(y);
    for (int32_t x = 0; x < kWidth; ++x) {
      const int index = (x + y) % entries;
      if (bits == 8) {
        row[x] = uint8_t(index);
      } else if (bits == 4) {
        row[x / 2] = uint8_t((x & 1) ? (row[x / 2] & 0xF0) | index : (row[x / 2] & 0x0F) | (index << 4));
      } else if (index) {
        row[x / 8] = uint8_t(row[x / 8] | (0x80 >> (x & 7)));
      }
    }
  }
  TBitmap canvas;
  canvas.Allocate(2 * kWidth, 2 * kHeight, TPixelFormat::pf24bit);
  const TRect source = Rect(0, 0, kWidth, kHeight);
  for (auto _ : state) {
    StretchDrawKeyedIndex(canvas.Canvas(), 0, 0, 2 * kWidth, 2 * kHeight, source, picture, 1, clNone);
    benchmark::DoNotOptimize(canvas.Bits());
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}

}  // namespace
}  // namespace fw::bench

int main(int argc, char** argv) {
  using namespace fw::bench;
  for (int frames : {1250, 5000, 20000}) {
    Register("BM_AssignDocument", "tiny_" + std::to_string(frames), BM_AssignDocument, frames);
  }
  const std::string anim = "anim300_" + std::to_string(kWidth) + "x" + std::to_string(kHeight);
  Register("BM_ComposeStep", anim, BM_ComposeStep);
  Register("BM_ComposePassCold", anim, BM_ComposePassCold);
  Register("BM_JumpLast", "cold_anim300_640x480_keyed", BM_JumpLastCold, Cold::kNoAhead);
  Register("BM_JumpLast", "cold_ahead_running_anim300_640x480_keyed", BM_JumpLastCold, Cold::kAheadRunning);
  Register("BM_JumpLast", "cold_ahead_done_anim300_640x480_keyed", BM_JumpLastCold, Cold::kAheadDone);
  Register("BM_JumpLast", "played_anim300_640x480_keyed", BM_JumpLastPlayed);
  Register("BM_ComposeAhead", "anim300_640x480_keyed", BM_ComposeAhead);
  Register("BM_JumpPrevious", "played_anim300_640x480_keyed", BM_JumpPrevious, false);
  Register("BM_JumpPrevious", "ahead_done_anim300_640x480_keyed", BM_JumpPrevious, true);
  for (int bits : {1, 4, 8}) {
    Register("BM_KeyedStretch",
             std::to_string(bits) + "bit_" + std::to_string(kWidth) + "x" + std::to_string(kHeight) + "_to_" +
                 std::to_string(2 * kWidth) + "x" + std::to_string(2 * kHeight),
             BM_KeyedStretch, bits);
  }
  return RunRegistered(argc, argv);
}
