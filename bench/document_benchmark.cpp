// The document as a whole: opening a long animation and saving a true-colour
// picture, against giflib doing the same work on the same data.
//
//   BM_Open/anim300_480x270               TGIFImage::LoadFromStream: every
//                                         record read, frame 0 decoded, the
//                                         other frames kept encoded
//   BM_Open_giflib_lazy/anim300_480x270   DGifOpen, every record read, frame 0
//                                         through DGifGetLine, the other
//                                         frames' data skipped with
//                                         DGifGetCode/DGifGetCodeNext
//   BM_Open_giflib_slurp/anim300_480x270  DGifOpen + DGifSlurp (every frame
//                                         decoded) + DGifCloseFile
//   BM_Save/photo24_2048x2048             SaveToStream of a fresh one-frame
//                                         document holding the 24-bit bitmap
//                                         (histogram reduction, LZW, writing);
//                                         building and freeing the document
//                                         are outside timing
//   BM_Save_giflib/photo24_2048x2048      GifQuantizeBuffer + EGifSpew into
//                                         memory (planes made outside timing)
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gif/frame_indices.h"
#include "gif/gif_image.h"
#include "platform/bitmap.h"
#include "platform/stream.h"
#include "bench_main.h"
#include "workloads.h"

namespace fw::bench {
namespace {

// The benchmark names in main spell out these sizes as literals (480x270, 300, 2048x2048), and so
// does the error text of BM_Open. A change here has to be repeated there, or the reports carry the
// wrong label.
constexpr int32_t kAnimWidth = 480, kAnimHeight = 270;
constexpr int kAnimFrames = 300;
constexpr int32_t kSide = 2048;

// Built on the first call and kept until the program ends, so the open benchmarks read the very
// same bytes and a run filtered to BM_Save does not build them.
const std::vector<uint8_t>& Animation() {
  static const std::vector<uint8_t> file = AnimationFile(kAnimWidth, kAnimHeight, kAnimFrames);
  return file;
}

// The size and seed 11 match the photo24 workload of make_workload, which keeps these figures
// comparable with those taken on that BMP file; change both together.
const TrueColourPicture& Picture() {
  static const TrueColourPicture picture = TrueColourPhoto(kSide, kSide, 11);
  return picture;
}

// Bytes per second count the encoded file, not the decoded pixels, so the rate has the same base
// for all three ways of opening, however many frames each one decodes.
void SetOpenCounters(benchmark::State& state) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Animation().size()));
  state.counters["frames"] = kAnimFrames;
}

void BM_Open(benchmark::State& state) {
  TMemoryStream input(Animation());
  {
    // This untimed load checks the result once; the scope frees its document before timing starts.
    TGIFImage document;
    document.LoadFromStream(input);
    // Frame 1 stands for all the later frames: a null or an empty bitmap both count as still
    // encoded. The order of the tests matters, as frame 0's bitmap is known to be non-null before
    // it is dereferenced here and in the comparison below.
    const bool lazy = document.FrameCount() == kAnimFrames && document.FrameAt(0)->Bitmap() &&
                      !document.FrameAt(0)->Bitmap()->GetEmpty() &&
                      (!document.FrameAt(1)->Bitmap() || document.FrameAt(1)->Bitmap()->GetEmpty());
    if (!lazy || BitmapIndices(*document.FrameAt(0)->Bitmap()) != AnimationFrame(kAnimWidth, kAnimHeight, 0).indices) {
      state.SkipWithError("LoadFromStream: not 300 frames with frame 0 decoded to the source indices");
      return;
    }
  }
  for (auto _ : state) {
    // The check above and each earlier iteration leave the stream read, so it is rewound before
    // every load.
    input.SetPosition(0);
    // The document is local to the loop body, so its destruction is timed too, just as the giflib
    // cases time their DGifCloseFile.
    TGIFImage document;
    document.LoadFromStream(input);
    benchmark::DoNotOptimize(document.FrameCount());
  }
  SetOpenCounters(state);
}

void BM_Open_giflib_lazy(benchmark::State& state) {
  const std::vector<uint8_t>& file = Animation();
  std::vector<uint8_t> frame0(size_t(kAnimWidth) * size_t(kAnimHeight));
  int frames = 0;
  for (auto _ : state) {
    frames = 0;
    // n is the image's position in the file: 0 is decoded, 1 to 299 are skipped. The callback
    // counts its own calls, so a walk over fewer images than expected is caught even if it reports
    // success.
    const bool ok = GiflibWalk(file, [&](GifFileType* gif, int n) {
      ++frames;
      return n == 0 ? GiflibReadImage(gif, frame0) : GiflibSkipImage(gif);
    });
    if (!ok || frames != kAnimFrames) {
      state.SkipWithError("giflib: lazy open failed");
      return;
    }
    benchmark::DoNotOptimize(frame0.data());
  }
  // Checked after the loop to stay outside timing. The buffer then holds what the last iteration
  // decoded.
  if (frame0 != AnimationFrame(kAnimWidth, kAnimHeight, 0).indices) {
    state.SkipWithError("giflib: frame 0 differs from the source indices");
    return;
  }
  SetOpenCounters(state);
}

void BM_Open_giflib_slurp(benchmark::State& state) {
  const std::vector<uint8_t>& file = Animation();
  for (auto _ : state) {
    MemoryReader reader{file.data(), file.size(), 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, ReadFromMemory, &error);
    // ImageCount has to be read before DGifCloseFile, which frees gif. The tests stop at the first
    // failure, so a null gif is not touched.
    const bool ok = gif && DGifSlurp(gif) == GIF_OK && gif->ImageCount == kAnimFrames;
    if (gif) DGifCloseFile(gif, &error);
    if (!ok) {
      state.SkipWithError("giflib: DGifSlurp failed");
      return;
    }
  }
  SetOpenCounters(state);
}

// A fresh document whose one frame holds a copy of the 24-bit picture.
std::unique_ptr<TGIFImage> OneFrameDocument(TBitmap& picture) {
  auto document = std::make_unique<TGIFImage>();
  document->AppendFrame(&picture);
  return document;
}

void BM_Save(benchmark::State& state) {
  const TrueColourPicture& p = Picture();
  TBitmap picture;
  picture.AdoptPixels(p.width, p.height, 24, {}, p.rows);
  size_t written = 0;
  {
    // Outside timing: giflib must read the result back as one picture of the
    // right size.
    auto document = OneFrameDocument(picture);
    TMemoryStream out;
    document->SaveToStream(out);
    written = out.Size();
    std::vector<uint8_t> pixels(size_t(p.width) * size_t(p.height));
    // The indices themselves are not compared with the source, since reducing 24-bit colour to a
    // palette changes the pixels.
    if (!GiflibDecodeFirstImage(out.Bytes(), pixels) || FindImages(out.Bytes()).size() != 1) {
      state.SkipWithError("SaveToStream: giflib cannot read the result");
      return;
    }
  }
  for (auto _ : state) {
    state.PauseTiming();
    // Each iteration saves a new document, so no save can profit from anything an earlier one left
    // in it.
    auto document = OneFrameDocument(picture);
    TMemoryStream out;
    state.ResumeTiming();
    document->SaveToStream(out);
    benchmark::DoNotOptimize(out.Memory());
    state.PauseTiming();
    // Freed while the clock is stopped. The timer must run again at the end of the body, because
    // the next iteration starts with PauseTiming, which expects a running timer.
    document.reset();
    out.Clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(p.width) * int64_t(p.height));
  state.counters["out_bytes"] = double(written);
}

void BM_Save_giflib(benchmark::State& state) {
  const TrueColourPicture& p = Picture();
  std::vector<uint8_t> red = p.red, green = p.green, blue = p.blue;
  std::vector<uint8_t> out;
  for (auto _ : state) {
    out.clear();
    // Reset for every iteration: GifQuantizeBuffer takes the wanted number of colours here and
    // overwrites it with the number it found.
    int colours = 256;
    std::array<GifColorType, 256> map{};
    // One byte per pixel, from malloc because giflib releases RasterBits with free.
    auto* raster = static_cast<GifByteType*>(std::malloc(red.size()));
    bool ok = raster && GifQuantizeBuffer(unsigned(p.width), unsigned(p.height), &colours, red.data(), green.data(),
                                          blue.data(), raster, map.data()) == GIF_OK;
    int error = 0;
    GifFileType* gif = ok ? EGifOpen(&out, WriteToVector, &error) : nullptr;
    // gif is null when the allocation, the quantizing or the opening failed. The raster still
    // belongs to this function at this point, and free accepts null.
    if (!gif) {
      std::free(raster);
      state.SkipWithError("giflib: quantizing or opening failed");
      return;
    }
    gif->SWidth = p.width;
    gif->SHeight = p.height;
    gif->SColorResolution = 8;
    gif->SBackGroundColor = 0;
    // GifMakeMapObject accepts only powers of two, so the whole table of 256 is passed even if
    // fewer colours were found.
    gif->SColorMap = GifMakeMapObject(256, map.data());
    SavedImage* image = GifMakeSavedImage(gif, nullptr);
    image->ImageDesc.Left = 0;
    image->ImageDesc.Top = 0;
    image->ImageDesc.Width = p.width;
    image->ImageDesc.Height = p.height;
    image->ImageDesc.Interlace = false;
    // Without a local table the image uses the screen's SColorMap.
    image->ImageDesc.ColorMap = nullptr;
    image->RasterBits = raster;  // freed with the saved image
    if (SpewAndFree(gif) != GIF_OK) {
      state.SkipWithError("giflib: EGifSpew failed");
      return;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(p.width) * int64_t(p.height));
  // out is cleared at the start of an iteration, not at its end, so it still holds the last
  // complete file here.
  state.counters["out_bytes"] = double(out.size());
}

}  // namespace
}  // namespace fw::bench

int main(int argc, char** argv) {
  using namespace fw::bench;
  // Registered one by one, as opening has two giflib counterparts and these functions take no
  // workload name, which RegisterPairs would pass.
  Register("BM_Open", "anim300_480x270", BM_Open);
  Register("BM_Open_giflib_lazy", "anim300_480x270", BM_Open_giflib_lazy);
  Register("BM_Open_giflib_slurp", "anim300_480x270", BM_Open_giflib_slurp);
  Register("BM_Save", "photo24_2048x2048", BM_Save);
  Register("BM_Save_giflib", "photo24_2048x2048", BM_Save_giflib);
  return RunRegistered(argc, argv);
}
