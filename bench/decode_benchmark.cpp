// LZW decoding: DecodeLzw into an allocated DIB buffer against giflib's
// DGifGetLine, both on the very same GIF bytes (written by giflib's encoder).
//
//   BM_Decode/<workload>         DecodeLzw of the image data
//   BM_Decode_giflib/<workload>  DGifOpen on the file in memory, DGifGetLine
//                                for every row, DGifCloseFile
//
// Counter ns_per_code: time per LZW code of the stream (codes counted once,
// outside timing; clear and end codes included).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gif/lzw_decoder.h"
#include "platform/bitmap.h"
#include "platform/stream.h"
#include "bench_main.h"
#include "workloads.h"

namespace fw::bench {
namespace {

// One image's data, ready for both decoders.
struct Stream {
  TMemoryStream data;  // code size byte .. terminator
  int32_t width = 0, height = 0;
  bool interlaced = false;
  uint8_t color_depth = 8;
};

struct DecodeCase {
  std::string name;
  std::vector<uint8_t> file;
  std::vector<Stream> streams;
  int bits = 8;                            // DIB depth of the decoded rows
  std::vector<std::vector<uint8_t>> expected_indices;  // per image, top-down
  uint64_t codes = 0;
  uint64_t pixels = 0;
};

std::unique_ptr<DecodeCase> MakeCase(std::string name, std::vector<uint8_t> file, int bits,
                                     std::vector<std::vector<uint8_t>> expected) {
  auto c = std::make_unique<DecodeCase>();
  c->name = std::move(name);
  c->file = std::move(file);
  c->bits = bits;
  c->expected_indices = std::move(expected);
  for (const ImageData& image : FindImages(c->file)) {
    Stream s;
    s.data = TMemoryStream(std::vector<uint8_t>(c->file.begin() + std::ptrdiff_t(image.offset),
                                                c->file.begin() + std::ptrdiff_t(image.offset + image.size)));
    s.width = image.width;
    s.height = image.height;
    s.interlaced = image.interlaced;
    s.color_depth = uint8_t(image.color_depth);
    c->codes += CountLzwCodes(s.data.Memory(), s.data.Size());
    c->pixels += uint64_t(image.width) * uint64_t(image.height);
    c->streams.push_back(std::move(s));
  }
  return c;
}

std::unique_ptr<DecodeCase> PictureCase(const IndexedPicture& picture) {
  return MakeCase(picture.name, GiflibEncodeFile(picture), picture.bits, {picture.indices});
}

constexpr int32_t kSide = 2048;
constexpr int32_t kAnimWidth = 480, kAnimHeight = 270;
constexpr int kAnimFrames = 300;

const std::map<std::string, std::function<std::unique_ptr<DecodeCase>()>>& Factories() {
  static const std::map<std::string, std::function<std::unique_ptr<DecodeCase>()>> factories = {
      {"photo_2048x2048", [] { return PictureCase(PhotoPicture(kSide, kSide, 1)); }},
      {"photo_interlaced_2048x2048", [] { return PictureCase(PhotoPicture(kSide, kSide, 1, true)); }},
      {"clipart_2048x2048", [] { return PictureCase(ClipArtPicture(kSide, kSide, 2)); }},
      {"colors16_2048x2048", [] { return PictureCase(SixteenColourPicture(kSide, kSide, 3)); }},
      {"bilevel_2048x2048", [] { return PictureCase(BilevelPicture(kSide, kSide, 4)); }},
      {"anim300_480x270",
       [] {
         std::vector<std::vector<uint8_t>> expected;
         for (int i = 0; i < kAnimFrames; ++i) expected.push_back(AnimationFrame(kAnimWidth, kAnimHeight, i).indices);
         return MakeCase("anim300_480x270", AnimationFile(kAnimWidth, kAnimHeight, kAnimFrames), 8,
                         std::move(expected));
       }},
  };
  return factories;
}

// Workloads are built on first use, so a filtered run builds only its own.
DecodeCase& Case(const std::string& name) {
  static std::map<std::string, std::unique_ptr<DecodeCase>> cases;
  auto& c = cases[name];
  if (!c) c = Factories().at(name)();
  return *c;
}

void SetCounters(benchmark::State& state, const DecodeCase& c) {
  state.SetItemsProcessed(int64_t(state.iterations() * c.pixels));
  state.counters["ns_per_code"] = benchmark::Counter(double(c.codes) * 1e-9 * double(state.iterations()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["codes"] = double(c.codes);
}

// Indices of decoded DIB rows, top-down, one byte per pixel.
std::vector<uint8_t> Unpack(const std::vector<uint8_t>& dib, int32_t width, int32_t height, int bits) {
  const size_t stride = size_t(DibStride(uint64_t(width), bits));
  std::vector<uint8_t> out(size_t(width) * size_t(height));
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = &dib[size_t(height - 1 - y) * stride];
    for (int32_t x = 0; x < width; ++x) {
      uint8_t v = 0;
      switch (bits) {
        case 8: v = row[x]; break;
        case 4: v = uint8_t((row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15); break;
        default: v = uint8_t((row[x >> 3] >> (7 - (x & 7))) & 1); break;
      }
      out[size_t(y) * size_t(width) + size_t(x)] = v;
    }
  }
  return out;
}

void BM_Decode(benchmark::State& state, const std::string& name) {
  DecodeCase& c = Case(name);
  size_t largest = 0;
  for (const Stream& s : c.streams)
    largest = std::max<size_t>(largest, size_t(DibStride(uint64_t(s.width), c.bits)) * size_t(s.height));
  std::vector<uint8_t> buffer(largest, 0);
  bool damaged = false;

  // Outside timing: every image must come out as it went in.
  for (size_t i = 0; i < c.streams.size(); ++i) {
    Stream& s = c.streams[i];
    std::fill(buffer.begin(), buffer.end(), 0);
    s.data.SetPosition(0);
    DecodeLzw(s.data, s.width, s.height, c.bits, s.interlaced, nullptr, damaged, buffer.data(), s.color_depth);
    if (damaged || Unpack(buffer, s.width, s.height, c.bits) != c.expected_indices[i]) {
      state.SkipWithError("DecodeLzw: decoded indices differ from the source picture");
      return;
    }
  }

  // The buffer is zeroed once only: every stream here is complete and writes
  // every pixel, so what an earlier iteration left is overwritten.
  for (auto _ : state) {
    for (Stream& s : c.streams) {
      s.data.SetPosition(0);
      DecodeLzw(s.data, s.width, s.height, c.bits, s.interlaced, nullptr, damaged, buffer.data(), s.color_depth);
      benchmark::DoNotOptimize(buffer.data());
      benchmark::ClobberMemory();
    }
  }
  SetCounters(state, c);
}

// giflib reading every image of the file with its line decoder (extension
// blocks skipped), the rows put at their picture positions.
bool GiflibDecodeAll(const std::vector<uint8_t>& file, std::vector<uint8_t>& pixels,
                     std::vector<std::vector<uint8_t>>* images) {
  return GiflibWalk(file, [&](GifFileType* gif, int) {
    if (!GiflibReadImage(gif, pixels)) return false;
    const size_t size = size_t(gif->Image.Width) * size_t(gif->Image.Height);
    if (images) images->emplace_back(pixels.begin(), pixels.begin() + std::ptrdiff_t(size));
    return true;
  });
}

void BM_Decode_giflib(benchmark::State& state, const std::string& name) {
  DecodeCase& c = Case(name);
  size_t largest = 0;
  for (const Stream& s : c.streams) largest = std::max<size_t>(largest, size_t(s.width) * size_t(s.height));
  std::vector<uint8_t> pixels(largest, 0);

  std::vector<std::vector<uint8_t>> images;
  if (!GiflibDecodeAll(c.file, pixels, &images) || images != c.expected_indices) {
    state.SkipWithError("giflib: decoded indices differ from the source picture");
    return;
  }

  for (auto _ : state) {
    if (!GiflibDecodeAll(c.file, pixels, nullptr)) {
      state.SkipWithError("giflib: decoding failed");
      return;
    }
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  SetCounters(state, c);
}

}  // namespace
}  // namespace fw::bench

int main(int argc, char** argv) {
  using namespace fw::bench;
  RegisterPairs("BM_Decode", Factories(), BM_Decode, BM_Decode_giflib);
  return RunRegistered(argc, argv);
}
