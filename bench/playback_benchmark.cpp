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
// items_per_second of the two compose cases is steps per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gif/gif_image.h"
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
  return RunRegistered(argc, argv);
}
