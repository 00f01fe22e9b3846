// LZW encoding: CompressPixels against giflib's EGifPutLine on the same
// index data, both writing into memory.
//
//   BM_Encode/<workload>         CompressPixels of the packed rows into a
//                                TMemoryStream (emptied, capacity kept)
//   BM_Encode_giflib/<workload>  EGifOpen with an output function into a
//                                vector (emptied, capacity kept), screen and
//                                image descriptors, EGifPutLine for every
//                                row, EGifCloseFile
//
// Counter out_bytes: size of the image data written. Before timing, our
// output is wrapped in a GIF file and read back by giflib: it must give the
// source indices.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gif/lzw_encoder.h"
#include "platform/stream.h"
#include "bench_main.h"
#include "workloads.h"

namespace fw::bench {
namespace {

struct EncodeCase {
  IndexedPicture picture;
  IndexedImage image;  // packed bottom-up rows for CompressPixels
};

constexpr int32_t kSide = 2048;

const std::map<std::string, std::function<IndexedPicture()>>& Factories() {
  static const std::map<std::string, std::function<IndexedPicture()>> factories = {
      {"photo_2048x2048", [] { return PhotoPicture(kSide, kSide, 1); }},
      {"photo_interlaced_2048x2048", [] { return PhotoPicture(kSide, kSide, 1, true); }},
      {"clipart_2048x2048", [] { return ClipArtPicture(kSide, kSide, 2); }},
      {"colors16_2048x2048", [] { return SixteenColourPicture(kSide, kSide, 3); }},
      {"bilevel_2048x2048", [] { return BilevelPicture(kSide, kSide, 4); }},
      {"anim_frame_480x270", [] { return AnimationFrame(480, 270, 0); }},
  };
  return factories;
}

EncodeCase& Case(const std::string& name) {
  static std::map<std::string, std::unique_ptr<EncodeCase>> cases;
  auto& c = cases[name];
  if (!c) {
    c = std::make_unique<EncodeCase>();
    c->picture = Factories().at(name)();
    c->image = PackIndexed(c->picture);
  }
  return *c;
}

void BM_Encode(benchmark::State& state, const std::string& name) {
  EncodeCase& c = Case(name);
  const IndexedPicture& p = c.picture;
  TMemoryStream out;

  CompressPixels(out, c.image, p.interlaced, nullptr);
  std::vector<uint8_t> decoded(p.indices.size());
  if (!GiflibDecodeFirstImage(WrapImageData(p, out.Memory(), out.Size()), decoded) || decoded != p.indices) {
    state.SkipWithError("CompressPixels: giflib reads back other indices than the source picture");
    return;
  }

  for (auto _ : state) {
    out.Clear();
    CompressPixels(out, c.image, p.interlaced, nullptr);
    benchmark::DoNotOptimize(out.Memory());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(p.indices.size()));
  state.counters["out_bytes"] = double(out.Size());
}

void BM_Encode_giflib(benchmark::State& state, const std::string& name) {
  EncodeCase& c = Case(name);
  const IndexedPicture& p = c.picture;
  // giflib masks every line in place; the indices already fit, so one copy
  // in the stored row order serves every iteration unchanged.
  std::vector<uint8_t> rows;
  for (int32_t y : StoredRowOrder(p.height, p.interlaced))
    rows.insert(rows.end(), p.indices.begin() + std::ptrdiff_t(size_t(y) * size_t(p.width)),
                p.indices.begin() + std::ptrdiff_t(size_t(y + 1) * size_t(p.width)));
  ColorMapObject* map = MakeColorMap(p.palette);
  std::vector<uint8_t> out;
  size_t image_bytes = 0;

  for (auto _ : state) {
    out.clear();
    int error = 0;
    GifFileType* gif = EGifOpen(&out, WriteToVector, &error);
    bool ok = gif && EGifPutScreenDesc(gif, p.width, p.height, 8, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, p.width, p.height, p.interlaced, nullptr) == GIF_OK;
    for (int32_t y = 0; ok && y < p.height; ++y)
      ok = EGifPutLine(gif, &rows[size_t(y) * size_t(p.width)], p.width) == GIF_OK;
    if (gif && EGifCloseFile(gif, &error) != GIF_OK) ok = false;
    if (!ok) {
      state.SkipWithError("giflib: encoding failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  GifFreeMapObject(map);
  // The image data alone, without the header, tables and trailer.
  if (!out.empty()) {
    const auto images = FindImages(out);
    if (!images.empty()) image_bytes = images.front().size;
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(p.indices.size()));
  state.counters["out_bytes"] = double(image_bytes);
}

}  // namespace
}  // namespace fw::bench

int main(int argc, char** argv) {
  using namespace fw::bench;
  RegisterPairs("BM_Encode", Factories(), BM_Encode, BM_Encode_giflib);
  return RunRegistered(argc, argv);
}
