// Colour reduction of a 24-bit photo-like picture to 256 colours, against
// giflib's GifQuantizeBuffer on the same pixels.
//
//   BM_Reduce_histogram/<workload>         ReduceHistogram, 24-bit rows in,
//                                          8-bit rows into a second buffer
//   BM_Reduce_mediancut/<workload>         ReduceMedianCut, the same way
//   BM_Reduce_bitmap_histogram/<workload>  ReduceBitmap(pf8bit, histogram) on
//                                          a TBitmap: capture, reduction in
//                                          place and the BMP image it returns
//   BM_Reduce_giflib/<workload>            GifQuantizeBuffer (its red, green
//                                          and blue planes made outside timing)
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "color/methods.h"
#include "color/reduce.h"
#include "platform/bitmap.h"
#include "bench_main.h"
#include "workloads.h"

namespace fw::bench {
namespace {

constexpr int32_t kSide = 2048;
const std::string kWorkload = "photo24_2048x2048";

const TrueColourPicture& Picture() {
  static const TrueColourPicture picture = TrueColourPhoto(kSide, kSide, 11);
  return picture;
}

template <typename Method>
void RunMethod(benchmark::State& state, Method method) {
  const TrueColourPicture& p = Picture();
  std::vector<uint8_t> dst(size_t(DibStride(uint64_t(p.width), 8)) * size_t(p.height));
  std::array<TRGBQuad, 256> table{};
  for (auto _ : state) {
    method(p.header, std::span<const uint8_t>(p.rows), std::span<uint8_t>(dst), ColorTable256(table));
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(p.width) * int64_t(p.height));
}

void BM_Reduce_histogram(benchmark::State& state) {
  RunMethod(state, [](const BitmapInfoHeader& h, std::span<const uint8_t> src, std::span<uint8_t> dst,
                      ColorTable256 table) { ReduceHistogram(h, src, dst, table, 256); });
}

void BM_Reduce_mediancut(benchmark::State& state) {
  RunMethod(state, [](const BitmapInfoHeader& h, std::span<const uint8_t> src, std::span<uint8_t> dst,
                      ColorTable256 table) { benchmark::DoNotOptimize(ReduceMedianCut(h, src, dst, table, 256)); });
}

void BM_Reduce_bitmap_histogram(benchmark::State& state) {
  const TrueColourPicture& p = Picture();
  TBitmap bitmap;
  bitmap.AdoptPixels(p.width, p.height, 24, {}, p.rows);
  for (auto _ : state) {
    IndexedImage image = ReduceBitmap(bitmap, TPixelFormat::pf8bit, ReductionMethod::ReduceHistogram);
    benchmark::DoNotOptimize(image.rows.Data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(p.width) * int64_t(p.height));
}

void BM_Reduce_giflib(benchmark::State& state) {
  const TrueColourPicture& p = Picture();
  // GifQuantizeBuffer takes non-const planes but only reads them.
  std::vector<uint8_t> red = p.red, green = p.green, blue = p.blue;
  std::vector<uint8_t> out(red.size());
  std::array<GifColorType, 256> map{};
  for (auto _ : state) {
    int size = 256;
    if (GifQuantizeBuffer(unsigned(p.width), unsigned(p.height), &size, red.data(), green.data(), blue.data(),
                          out.data(), map.data()) != GIF_OK) {
      state.SkipWithError("GifQuantizeBuffer failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(p.width) * int64_t(p.height));
}

}  // namespace
}  // namespace fw::bench

int main(int argc, char** argv) {
  using namespace fw::bench;
  Register("BM_Reduce_histogram", kWorkload, BM_Reduce_histogram);
  Register("BM_Reduce_mediancut", kWorkload, BM_Reduce_mediancut);
  Register("BM_Reduce_bitmap_histogram", kWorkload, BM_Reduce_bitmap_histogram);
  Register("BM_Reduce_giflib", kWorkload, BM_Reduce_giflib);
  return RunRegistered(argc, argv);
}
