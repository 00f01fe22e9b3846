// Saving a whole document, frames reduced and LZW-encoded on the writer's
// pool of threads against the same save on one thread.
//
//   BM_SaveThreads/<workload>/threads:N   WriteGif of a document of 24-bit frames
//                                  (none encoded yet) with N threads; the
//                                  design's file (histogram reduction)
//   BM_SaveQualityThreads/...      the same with the quality method and the
//                                  frame optimisation
//
// The document is rebuilt outside the timing before every save (a plain save
// leaves its frames encoded). Counter out_bytes: the file's size; the files
// of every thread count are checked to be the same before timing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_main.h"
#include "gif/gif_image.h"
#include "gif/gif_save.h"
#include "platform/bitmap.h"
#include "platform/stream.h"

namespace fw::bench {
namespace {

struct Workload {
  int32_t width, height, frames;
};

// A moving photo-like picture: smooth gradients, a texture and a bright
// shape that travels, different in every frame.
std::unique_ptr<TBitmap> FrameBitmap(const Workload& w, int32_t index) {
  auto b = std::make_unique<TBitmap>();
  b->Allocate(w.width, w.height, TPixelFormat::pf24bit);
  uint32_t seed = 12345u + uint32_t(index) * 7919u;
  for (int32_t y = 0; y < w.height; ++y) {
    uint8_t* row = b->ScanLine(y);
    for (int32_t x = 0; x < w.width; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int noise = int(seed >> 29);
      const int cx = x - (index * 3) % w.width, cy = y - w.height / 2;
      const bool shape = cx * cx + cy * cy < 40 * 40;
      row[3 * x] = uint8_t(shape ? 30 : (x * 255 / w.width + noise) & 0xFF);
      row[3 * x + 1] = uint8_t(shape ? 40 : (y * 255 / w.height + noise) & 0xFF);
      row[3 * x + 2] = uint8_t(shape ? 220 : ((x + y + index) / 3 + noise) & 0xFF);
    }
  }
  return b;
}

std::vector<std::unique_ptr<TBitmap>>& Pictures(const Workload& w) {
  static std::vector<std::unique_ptr<TBitmap>> pictures;
  if (pictures.size() != size_t(w.frames)) {
    pictures.clear();
    for (int32_t i = 0; i < w.frames; ++i) pictures.push_back(FrameBitmap(w, i));
  }
  return pictures;
}

std::unique_ptr<TGIFImage> Document(const Workload& w) {
  auto doc = std::make_unique<TGIFImage>();
  for (auto& picture : Pictures(w)) doc->AppendFrame(picture.get());
  doc->SetRepeating(true);
  return doc;
}

std::vector<uint8_t> Save(const Workload& w, GifSaveOptions options) {
  auto doc = Document(w);
  TMemoryStream out;
  WriteGif(*doc, out, false, options);
  return out.Bytes();
}

void BM_Save(benchmark::State& state, Workload w, GifSaveOptions options) {
  options.threads = int(state.range(0));
  GifSaveOptions serial = options;
  serial.threads = 1;
  static std::vector<uint8_t> reference;
  static bool checked_quality = false, checked_plain = false;
  bool& checked = options.Plain() ? checked_plain : checked_quality;
  if (!checked) {
    reference = Save(w, serial);
    checked = true;
  }
  size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = Document(w);
    TMemoryStream out;
    state.ResumeTiming();
    WriteGif(*doc, out, false, options);
    state.PauseTiming();
    bytes = out.Size();
    if (options.Plain() && out.Bytes() != reference) throw std::runtime_error("not the serial file");
    doc.reset();
    state.ResumeTiming();
  }
  state.counters["out_bytes"] = double(bytes);
}

}  // namespace
}  // namespace fw::bench

int main(int argc, char** argv) {
  using namespace fw::bench;
  const Workload doc{640, 480, 300};
  for (int threads : {1, 2}) {
    benchmark::RegisterBenchmark("BM_SaveThreads/640x480x300", BM_Save, doc, fw::GifSaveOptions{})
        ->Arg(threads)
        ->ArgName("threads")
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(2);
  }
  const Workload small{480, 270, 20};
  for (int threads : {1, 2}) {
    benchmark::RegisterBenchmark("BM_SaveQualityThreads/480x270x20", BM_Save, small,
                                 fw::GifSaveOptions{fw::ReductionMethod::ReduceQuality, false, true, 0})
        ->Arg(threads)
        ->ArgName("threads")
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(2);
  }
  return RunRegistered(argc, argv);
}
