// Benchmark inputs, generated in memory from fixed seeds so that every run and
// every machine measures the same bytes, and the helpers that hand the same
// bytes to giflib. Nothing here is timed.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <gif_lib.h>

#include "platform/dib.h"
#include "platform/indexed_image.h"

namespace fw::bench {

struct Rgb {
  uint8_t red = 0, green = 0, blue = 0;
};

// A palette picture: one index per pixel, rows top to bottom.
struct IndexedPicture {
  std::string name;     // workload name with its size, e.g. "photo_2048x2048"
  int32_t width = 0;
  int32_t height = 0;
  int bits = 8;         // DIB depth that holds the indices: 1, 4 or 8
  int code_size = 8;    // GIF minimum code size (2 for 1-bit pictures)
  bool interlaced = false;
  std::vector<Rgb> palette;  // 2^bits entries
  std::vector<uint8_t> indices;
};

// Smooth two-dimensional gradients with sparse noise over 256 colours: the
// statistics of a photograph reduced to a palette.
IndexedPicture PhotoPicture(int32_t width, int32_t height, uint32_t seed, bool interlaced = false);
// Flat shapes in a dozen colours of a 256-colour palette (long runs).
IndexedPicture ClipArtPicture(int32_t width, int32_t height, uint32_t seed);
// An ordered dither of a smooth picture to 16 colours (4-bit rows).
IndexedPicture SixteenColourPicture(int32_t width, int32_t height, uint32_t seed);
// An ordered dither to black and white (1-bit rows, code size 2).
IndexedPicture BilevelPicture(int32_t width, int32_t height, uint32_t seed);

// One frame of the animation workload: a photo-like scene that drifts from
// frame to frame, with its own local colour table of 256 colours.
IndexedPicture AnimationFrame(int32_t width, int32_t height, int frame);

// The picture as an indexed image: bottom-up rows of `bits` per pixel.
IndexedImage PackIndexed(const IndexedPicture& picture);

// A 24-bit photo-like picture: bottom-up rows of blue, green, red, padded to 4
// bytes, and its header. Gradients plus noise, far more than 256 colours.
struct TrueColourPicture {
  std::string name;
  int32_t width = 0;
  int32_t height = 0;
  BitmapInfoHeader header;
  std::vector<uint8_t> rows;
  // The same pixels as planes, top-down, as giflib's quantizer wants them.
  std::vector<uint8_t> red, green, blue;
};
TrueColourPicture TrueColourPhoto(int32_t width, int32_t height, uint32_t seed);

// ---- giflib side --------------------------------------------------------

// Reads from a byte buffer; the GifFileType's UserData points at one.
struct MemoryReader {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t position = 0;
};
int ReadFromMemory(GifFileType* gif, GifByteType* buffer, int count);

// Appends to a std::vector<uint8_t> pointed at by UserData.
int WriteToVector(GifFileType* gif, const GifByteType* buffer, int count);

ColorMapObject* MakeColorMap(const std::vector<Rgb>& palette);

// The picture rows in the order a GIF stores them: top to bottom, or the four
// interlace passes (0, 8, 16, ...; 4, 12, ...; 2, 6, ...; 1, 3, ...).
std::vector<int32_t> StoredRowOrder(int32_t height, bool interlaced);

// A one-image GIF89a file of the picture written by giflib's line encoder
// (rows fed in the interlaced order when the picture is interlaced).
std::vector<uint8_t> GiflibEncodeFile(const IndexedPicture& picture);

// EGifSpew, then frees what it leaves behind: giflib 5.2 closes the file but
// neither frees the saved images (rasters, local tables, extension blocks)
// nor the global colour table it was given. Returns EGifSpew's result.
int SpewAndFree(GifFileType* gif);

// A one-image GIF89a file around image data (code size byte .. terminator)
// made by another encoder, with the picture's palette as global table.
std::vector<uint8_t> WrapImageData(const IndexedPicture& picture, const uint8_t* data, size_t size);

// giflib reading a GIF file in memory record by record. Extension blocks are
// skipped; each image, once DGifGetImageDesc has read its descriptor, goes to
// on_image(gif, n) (n counted from 0), which must read or skip its data and
// returns false on an error. Reading stops at the trailer or after
// `max_images` images. Returns false when giflib or on_image reports an error.
template <typename OnImage>
bool GiflibWalk(const std::vector<uint8_t>& file, OnImage on_image, int max_images = INT_MAX) {
  MemoryReader reader{file.data(), file.size(), 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, ReadFromMemory, &error);
  if (!gif) return false;
  bool ok = true;
  for (int images = 0; ok && images < max_images;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) != GIF_OK) {
      ok = false;
    } else if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      ok = DGifGetExtension(gif, &code, &block) == GIF_OK;
      while (ok && block) ok = DGifGetExtensionNext(gif, &block) == GIF_OK;
    } else if (type == IMAGE_DESC_RECORD_TYPE) {
      ok = DGifGetImageDesc(gif) == GIF_OK && on_image(gif, images++);
    } else {
      ok = type == TERMINATE_RECORD_TYPE;
      break;
    }
  }
  DGifCloseFile(gif, &error);
  return ok;
}

// For GiflibWalk: the current image's rows through DGifGetLine, at their
// picture positions in `pixels` (at least width x height bytes).
bool GiflibReadImage(GifFileType* gif, std::vector<uint8_t>& pixels);
// For GiflibWalk: the current image's data skipped, undecoded.
bool GiflibSkipImage(GifFileType* gif);

// giflib's line decoder on the first image of a GIF file in memory: the rows
// land at their picture positions in `pixels` (width x height bytes, already
// allocated). Returns false when giflib reports an error.
bool GiflibDecodeFirstImage(const std::vector<uint8_t>& file, std::vector<uint8_t>& pixels);

// The animation workload as a GIF file: `frames` full-screen frames of
// width x height, each with a local colour table and a graphic control block
// (4 hundredths of a second), a looping block first. Written by EGifSpew.
std::vector<uint8_t> AnimationFile(int32_t width, int32_t height, int frames);

// ---- GIF structure, outside timing --------------------------------------

// Where each image's LZW data (code size byte .. block terminator) lies in a
// GIF file, with the image's descriptor fields.
struct ImageData {
  size_t offset = 0;  // at the code size byte
  size_t size = 0;    // through the zero terminator
  int32_t width = 0;
  int32_t height = 0;
  bool interlaced = false;
  int color_depth = 8;  // bits of the colour table that applies
};
std::vector<ImageData> FindImages(const std::vector<uint8_t>& file);

// The number of LZW codes (clear and end codes included) in image data that
// starts at its code size byte.
uint64_t CountLzwCodes(const uint8_t* data, size_t size);

}  // namespace fw::bench
