/*
 * Builds repeatable test pictures and GIF files from seeds, and holds the giflib code that
 * encodes, decodes and steps through them. Most pictures sample a SmoothField and add noise or a
 * dither threshold, while the clip art is drawn as random shapes. Indexed pictures keep one byte
 * per pixel in top-down display order even when flagged as interlaced; StoredRowOrder translates
 * to file order, both when encoding and when reading back. FindImages returns byte ranges in the
 * form that WrapImageData and CountLzwCodes accept. Encoding and parsing failures throw, whereas
 * the giflib reading helpers return false.
 */
#include "workloads.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/bitmap.h"
#include "platform/pixels.h"

namespace fw::bench {
namespace {

// SplitMix64: a small generator whose output depends on the seed alone.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    // The state only steps by a constant; the shifts and multiplications below scramble a copy, so
    // poor mixing in z never feeds back into later draws.
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 .. n-1
  uint32_t Below(uint32_t n) { return uint32_t((Next() >> 32) * n >> 32); }

 private:
  uint64_t state_;
};

std::string SizeName(const char* kind, int32_t width, int32_t height) {
  return std::string(kind) + "_" + std::to_string(width) + "x" + std::to_string(height);
}

// A smooth field in 0..255: two separable waves and a diagonal one, with
// phases taken from the seed. Periods of a few hundred pixels give the long,
// slowly changing runs of a photograph's sky or skin.
class SmoothField {
 public:
  // The sines are computed once per column, row and diagonal, so At needs three lookups and no
  // trigonometry. The largest diagonal index is width + height - 2, which fits the table.
  SmoothField(int32_t width, int32_t height, uint32_t seed, double drift = 0.0) {
    Random r(seed);
    // Each phase is 0 to 9.99 plus a share of drift. The same seed with a slightly larger drift
    // therefore gives the same scene with its waves shifted by different amounts, which
    // AnimationFrame relies on.
    const double px = double(r.Below(1000)) / 100.0 + drift;
    const double py = double(r.Below(1000)) / 100.0 - drift * 0.7;
    const double pd = double(r.Below(1000)) / 100.0 + drift * 1.3;
    column_.resize(size_t(width));
    row_.resize(size_t(height));
    diagonal_.resize(size_t(width) + size_t(height));
    for (int32_t x = 0; x < width; ++x) column_[size_t(x)] = 55.0 * std::sin(x * 0.0041 + px);
    for (int32_t y = 0; y < height; ++y) row_[size_t(y)] = 45.0 * std::cos(y * 0.0057 + py);
    for (size_t d = 0; d < diagonal_.size(); ++d) diagonal_[d] = 22.0 * std::sin(double(d) * 0.013 + pd);
  }
  int At(int32_t x, int32_t y) const {
    // The amplitudes add up to 55 + 45 + 22 = 122, so the value stays within 6..250 and the clamp
    // matters only if they are raised.
    const double v = 128.0 + column_[size_t(x)] + row_[size_t(y)] + diagonal_[size_t(x) + size_t(y)];
    return std::clamp(int(v), 0, 255);
  }

 private:
  std::vector<double> column_, row_, diagonal_;
};

// A 256-entry colour ramp through a few hues, turned by `turn` entries.
std::vector<Rgb> RampPalette(int turn) {
  std::vector<Rgb> palette(256);
  for (int i = 0; i < 256; ++i) {
    // The mask wraps the turned position: with turn 40, entry 215 has t = 1 and entry 216 starts
    // again at t = 0.
    const double t = double((i + turn) & 255) / 255.0;
    palette[size_t(i)] = Rgb{uint8_t(255.0 * t), uint8_t(255.0 * (0.5 + 0.5 * std::sin(t * 6.283))),
                             uint8_t(255.0 * (1.0 - t))};
  }
  return palette;
}

// Photo-like indices: the smooth field, and one pixel in four nudged by
// -2..+2 (sensor noise that survives the palette).
void FillPhoto(IndexedPicture& p, const SmoothField& field, Random& r) {
  // One number is drawn per pixel in row order, whether or not the pixel is nudged, so changing
  // the loop order or skipping a draw changes all the noise that follows.
  p.indices.resize(size_t(p.width) * size_t(p.height));
  for (int32_t y = 0; y < p.height; ++y) {
    uint8_t* row = &p.indices[size_t(y) * size_t(p.width)];
    for (int32_t x = 0; x < p.width; ++x) {
      int v = field.At(x, y);
      const uint32_t n = r.Below(16);
      if (n < 4) v += int(n) - 2 + (n >= 2 ? 1 : 0);  // -2, -1, +1, +2
      row[x] = uint8_t(std::clamp(v, 0, 255));
    }
  }
}

// Ordered-dither thresholds, each of 0..15 once. Callers index it with the low two bits of x and
// y, so the pattern repeats every four pixels, and multiply by 16 to spread it over 0..240.
constexpr int kBayer4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

}  // namespace

IndexedPicture PhotoPicture(int32_t width, int32_t height, uint32_t seed, bool interlaced) {
  IndexedPicture p;
  p.name = SizeName(interlaced ? "photo_interlaced" : "photo", width, height);
  p.width = width;
  p.height = height;
  // Only a flag: the indices below stay in display order, and the encoder reorders the rows when
  // it writes them.
  p.interlaced = interlaced;
  p.palette = RampPalette(0);
  SmoothField field(width, height, seed);
  // A seed derived differently from the field's keeps the noise from replaying the draws that
  // chose the phases.
  Random r(seed * 7919u + 1);
  FillPhoto(p, field, r);
  return p;
}

IndexedPicture ClipArtPicture(int32_t width, int32_t height, uint32_t seed) {
  IndexedPicture p;
  p.name = SizeName("clipart", width, height);
  p.width = width;
  p.height = height;
  p.palette = RampPalette(40);
  p.indices.assign(size_t(width) * size_t(height), 7);
  Random r(seed);
  const uint8_t colours[12] = {0, 21, 42, 63, 84, 105, 126, 147, 168, 189, 210, 231};
  // Later shapes paint over earlier ones, so both the order of the shapes and the order of the
  // five draws inside each one determine the picture.
  for (int shape = 0; shape < 80; ++shape) {
    const int32_t cx = int32_t(r.Below(uint32_t(width)));
    const int32_t cy = int32_t(r.Below(uint32_t(height)));
    // The radius is 20 up to 19 + width / 6, for example 20..119 at width 600. The lower bound of
    // 1 keeps the range non-empty for widths below 6.
    const int32_t radius = 20 + int32_t(r.Below(uint32_t(std::max(1, width / 6))));
    const uint8_t colour = colours[r.Below(12)];
    const bool circle = r.Below(2) == 0;
    for (int32_t y = std::max(0, cy - radius); y < std::min(height, cy + radius); ++y) {
      int32_t half = radius;
      if (circle) {
        const double dy = double(y - cy);
        // y runs from cy - radius to cy + radius - 1, so dy never exceeds the radius in size and
        // the root is of a non-negative number. At the top row half is 0 and the span is empty.
        half = int32_t(std::sqrt(double(radius) * radius - dy * dy));
      }
      const int32_t x0 = std::max(0, cx - half), x1 = std::min(width, cx + half);
      if (x0 < x1) std::memset(&p.indices[size_t(y) * size_t(width) + size_t(x0)], colour, size_t(x1 - x0));
    }
  }
  return p;
}

IndexedPicture SixteenColourPicture(int32_t width, int32_t height, uint32_t seed) {
  IndexedPicture p;
  p.name = SizeName("colors16", width, height);
  p.width = width;
  p.height = height;
  p.bits = 4;
  p.code_size = 4;
  for (int i = 0; i < 16; ++i) p.palette.push_back(Rgb{uint8_t(i * 17), uint8_t(255 - i * 17), uint8_t(i * 8)});
  SmoothField field(width, height, seed);
  p.indices.resize(size_t(width) * size_t(height));
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      // 16 levels spread over 0..255 with a 4x4 threshold between them.
      const int v = field.At(x, y) * 15 + kBayer4[y & 3][x & 3] * 16;
      // A field value of 100 gives 1500 / 255 = 5 at threshold 0 but 1740 / 255 = 6 at threshold
      // 15; 14 of the 16 positions choose 6, close to the exact level 5.88. Even a field of 255
      // reaches only 4065 / 255 = 15, so the minimum is a guard.
      p.indices[size_t(y) * size_t(width) + size_t(x)] = uint8_t(std::min(15, v / 255));
    }
  return p;
}

IndexedPicture BilevelPicture(int32_t width, int32_t height, uint32_t seed) {
  IndexedPicture p;
  p.name = SizeName("bilevel", width, height);
  p.width = width;
  p.height = height;
  p.bits = 1;
  // GIF's LZW minimum code size is 2 even for one-bit pixels, which is why it differs from bits
  // here.
  p.code_size = 2;
  p.palette = {Rgb{0, 0, 0}, Rgb{255, 255, 255}};
  SmoothField field(width, height, seed);
  p.indices.resize(size_t(width) * size_t(height));
  // The thresholds run from 8 to 248 in steps of 16. A field value of 128 exceeds eight of the
  // sixteen, so mid-grey becomes half white.
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      p.indices[size_t(y) * size_t(width) + size_t(x)] =
          uint8_t(field.At(x, y) > kBayer4[y & 3][x & 3] * 16 + 8 ? 1 : 0);
  return p;
}

IndexedPicture AnimationFrame(int32_t width, int32_t height, int frame) {
  IndexedPicture p;
  p.name = SizeName("anim_frame", width, height);
  p.width = width;
  p.height = height;
  // The ramp turns by one entry per frame, so consecutive frames need different colour tables; the
  // turn repeats after 256 frames.
  p.palette = RampPalette(frame % 256);
  // The same scene each frame, drifting a little: what a screen recording or
  // a short film clip looks like.
  SmoothField field(width, height, 4242u, frame * 0.02);
  // The field's seed is fixed but the noise seed follows the frame number, so the grain changes
  // even where the scene hardly moves.
  Random r(uint64_t(frame) * 1000003u + 17u);
  FillPhoto(p, field, r);
  return p;
}

IndexedImage PackIndexed(const IndexedPicture& p) {
  IndexedImage image;
  image.Reset(p.width, p.height, p.bits);
  // Clearing first gives bits that the loop does not write, such as row padding, a fixed value, so
  // equal pictures pack to equal bytes.
  std::memset(image.rows.Data(), 0, image.Bytes());
  for (int32_t y = 0; y < p.height; ++y) {
    const uint8_t* src = &p.indices[size_t(y) * size_t(p.width)];
    uint8_t* dst = image.Row(y);
    for (int32_t x = 0; x < p.width; ++x) SetPackedIndex(dst, x, p.bits, src[x]);
  }
  return image;
}

// Stores the same pixels twice: as padded blue-green-red rows for the DIB-based reducers, and as
// separate top-down planes without padding for giflib. Both must be filled from the same noisy
// values or the benchmarks would compare different pictures.
TrueColourPicture TrueColourPhoto(int32_t width, int32_t height, uint32_t seed) {
  TrueColourPicture p;
  p.name = SizeName("photo24", width, height);
  p.width = width;
  p.height = height;
  // DIB rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes of colour but
  // takes 16.
  const size_t stride = size_t(DibStride(width, 24));
  p.header.biWidth = width;
  p.header.biHeight = height;
  p.header.biBitCount = 24;
  p.header.biSizeImage = uint32_t(stride * size_t(height));
  p.rows.assign(stride * size_t(height), 0);
  const size_t n = size_t(width) * size_t(height);
  p.red.resize(n);
  p.green.resize(n);
  p.blue.resize(n);
  SmoothField fr(width, height, seed), fg(width, height, seed + 1), fb(width, height, seed + 2);
  Random r(seed * 31u + 5u);
  for (int32_t y = 0; y < height; ++y) {
    // A positive biHeight means the bottom row is stored first, so display row 0 goes to the end
    // of the buffer.
    uint8_t* row = &p.rows[size_t(height - 1 - y) * stride];
    for (int32_t x = 0; x < width; ++x) {
      // Noise of -3..+3 on every channel, as a camera leaves it.
      const uint64_t bitsOfNoise = r.Next();
      const auto noisy = [&](int v, int shift) {
        // One 64-bit draw serves all three channels through different shifts. The remainder is
        // 0..6, and subtracting 3 centres it on zero; the clamp stops dark or bright values from
        // wrapping in the byte.
        return uint8_t(std::clamp(v + int((bitsOfNoise >> shift) % 7) - 3, 0, 255));
      };
      const uint8_t red = noisy(fr.At(x, y), 0), green = noisy(fg.At(x, y), 16), blue = noisy(fb.At(x, y), 32);
      row[3 * x] = blue;
      row[3 * x + 1] = green;
      row[3 * x + 2] = red;
      const size_t i = size_t(y) * size_t(width) + size_t(x);
      p.red[i] = red;
      p.green[i] = green;
      p.blue[i] = blue;
    }
  }
  return p;
}

// ---- giflib side --------------------------------------------------------

int ReadFromMemory(GifFileType* gif, GifByteType* buffer, int count) {
  auto* in = static_cast<MemoryReader*>(gif->UserData);
  // The count is capped at what remains, so reading past the end returns a short count or 0, which
  // giflib reports as a read error.
  const size_t n = std::min(size_t(count), in->size - in->position);
  std::memcpy(buffer, in->data + in->position, n);
  in->position += n;
  return int(n);
}

// UserData must be the output vector, as passed to EGifOpen. Returning the full count tells giflib
// that the write succeeded.
int WriteToVector(GifFileType* gif, const GifByteType* buffer, int count) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), buffer, buffer + count);
  return count;
}

ColorMapObject* MakeColorMap(const std::vector<Rgb>& palette) {
  std::vector<GifColorType> colours(palette.size());
  for (size_t i = 0; i < palette.size(); ++i)
    colours[i] = GifColorType{palette[i].red, palette[i].green, palette[i].blue};
  // giflib copies the colours, so the local vector may go out of scope. It accepts only a power of
  // two as the count and returns null otherwise, so a palette of 3 colours ends in the exception.
  // The caller owns the map and releases it with GifFreeMapObject.
  ColorMapObject* map = GifMakeMapObject(int(colours.size()), colours.data());
  if (!map) throw std::runtime_error("GifMakeMapObject failed");
  return map;
}

// Entry k is the display row stored as the k-th row of the file. For an interlaced height of 10
// the order is 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9; passes that start beyond a small
// height add nothing.
std::vector<int32_t> StoredRowOrder(int32_t height, bool interlaced) {
  std::vector<int32_t> order;
  if (!interlaced) {
    for (int32_t y = 0; y < height; ++y) order.push_back(y);
    return order;
  }
  const int32_t start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int32_t y = start[pass]; y < height; y += step[pass]) order.push_back(y);
  return order;
}

namespace {

void Check(int ok, const char* what) {
  if (ok != GIF_OK) throw std::runtime_error(std::string("giflib: ") + what + " failed");
}

}  // namespace

std::vector<uint8_t> GiflibEncodeFile(const IndexedPicture& picture) {
  std::vector<uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, WriteToVector, &error);
  if (!gif) throw std::runtime_error("EGifOpen failed");
  // Must come before the screen descriptor, because giflib writes the version signature together
  // with it.
  EGifSetGifVersion(gif, true);
  ColorMapObject* map = MakeColorMap(picture.palette);
  Check(EGifPutScreenDesc(gif, picture.width, picture.height, 8, 0, map), "EGifPutScreenDesc");
  // giflib keeps its own copy of the map, so this one can be released at once. The image
  // descriptor then passes no local map and the global one applies.
  GifFreeMapObject(map);
  Check(EGifPutImageDesc(gif, 0, 0, picture.width, picture.height, picture.interlaced, nullptr),
        "EGifPutImageDesc");
  // EGifPutLine may modify the pixels it is given, so each row is copied here to keep the const
  // picture intact.
  std::vector<uint8_t> line(size_t(picture.width));
  // giflib records the interlace flag but does not reorder rows, so they have to be handed over in
  // file order.
  for (int32_t y : StoredRowOrder(picture.height, picture.interlaced)) {
    std::memcpy(line.data(), &picture.indices[size_t(y) * size_t(picture.width)], line.size());
    Check(EGifPutLine(gif, line.data(), picture.width), "EGifPutLine");
  }
  // Closing writes the remaining bytes and the trailer and releases gif, so out is a complete file
  // only after this call.
  Check(EGifCloseFile(gif, &error), "EGifCloseFile");
  return out;
}

// Puts a header, a global colour table and an image descriptor around existing image data. The
// data must start with the LZW code size byte and end with the zero-length sub-block, since
// neither is added here.
std::vector<uint8_t> WrapImageData(const IndexedPicture& picture, const uint8_t* data, size_t size) {
  std::vector<uint8_t> f = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0};
  PutLE16(&f[6], uint16_t(picture.width));
  PutLE16(&f[8], uint16_t(picture.height));
  int depth = 1;
  while ((1u << depth) < picture.palette.size()) ++depth;
  // 0x80 marks a global table, 0x70 states eight bits of colour resolution, and the low three bits
  // hold depth - 1; 256 colours give 0xF7.
  f[10] = uint8_t(0x80 | 0x70 | (depth - 1));
  // A reader derives the table length from depth, so short palettes are filled up to a power of
  // two: 5 colours give depth 3 and 8 entries.
  for (size_t i = 0; i < (1u << depth); ++i) {
    const Rgb c = i < picture.palette.size() ? picture.palette[i] : Rgb{};
    f.insert(f.end(), {c.red, c.green, c.blue});
  }
  const uint8_t descriptor[10] = {0x2C, 0, 0, 0, 0, uint8_t(picture.width), uint8_t(picture.width >> 8),
                                  uint8_t(picture.height), uint8_t(picture.height >> 8),
                                  uint8_t(picture.interlaced ? 0x40 : 0)};
  f.insert(f.end(), descriptor, descriptor + 10);
  f.insert(f.end(), data, data + size);
  f.push_back(0x3B);
  return f;
}

bool GiflibReadImage(GifFileType* gif, std::vector<uint8_t>& pixels) {
  const int width = gif->Image.Width;
  // Checked before any row is written. A larger buffer is accepted, and rows are then packed at
  // the image's own width from its start.
  if (size_t(width) * size_t(gif->Image.Height) > pixels.size()) return false;
  for (int32_t y : StoredRowOrder(gif->Image.Height, gif->Image.Interlace)) {
    if (DGifGetLine(gif, &pixels[size_t(y) * size_t(width)], width) != GIF_OK) return false;
  }
  return true;
}

bool GiflibSkipImage(GifFileType* gif) {
  int code_size = 0;
  GifByteType* block = nullptr;
  // Steps over the compressed sub-blocks without LZW decoding; giflib sets block to null at the
  // terminator, which ends the loop.
  bool ok = DGifGetCode(gif, &code_size, &block) == GIF_OK;
  while (ok && block) ok = DGifGetCodeNext(gif, &block) == GIF_OK;
  return ok;
}

bool GiflibDecodeFirstImage(const std::vector<uint8_t>& file, std::vector<uint8_t>& pixels) {
  int images = 0;
  const bool ok = GiflibWalk(
      file,
      [&](GifFileType* gif, int) {
        ++images;
        return GiflibReadImage(gif, pixels);
      },
      1);
  // The count makes a file without an image a failure even when the walk itself succeeds.
  return ok && images == 1;
}

std::vector<uint8_t> AnimationFile(int32_t width, int32_t height, int frames) {
  std::vector<uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, WriteToVector, &error);
  if (!gif) throw std::runtime_error("EGifOpen failed");
  gif->SWidth = width;
  gif->SHeight = height;
  gif->SColorResolution = 8;
  gif->SBackGroundColor = 0;
  gif->SColorMap = nullptr;  // every frame brings its own table
  for (int i = 0; i < frames; ++i) {
    const IndexedPicture frame = AnimationFrame(width, height, i);
    SavedImage* image = GifMakeSavedImage(gif, nullptr);
    if (!image) throw std::runtime_error("GifMakeSavedImage failed");
    image->ImageDesc.Left = 0;
    image->ImageDesc.Top = 0;
    image->ImageDesc.Width = width;
    image->ImageDesc.Height = height;
    image->ImageDesc.Interlace = false;
    image->ImageDesc.ColorMap = MakeColorMap(frame.palette);
    // Allocated with malloc because SpewAndFree releases it with free. The image also owns the
    // colour map made above.
    image->RasterBits = static_cast<GifByteType*>(std::malloc(frame.indices.size()));
    std::memcpy(image->RasterBits, frame.indices.data(), frame.indices.size());
    if (i == 0) {
      // NETSCAPE2.0 looping block, loop for ever.
      unsigned char app[11];
      std::memcpy(app, "NETSCAPE2.0", 11);
      unsigned char loop[3] = {1, 0, 0};
      GifAddExtensionBlock(&image->ExtensionBlockCount, &image->ExtensionBlocks, APPLICATION_EXT_FUNC_CODE, 11, app);
      // Added as a continuation so that it becomes a sub-block of the application extension before
      // it. The block goes on the first frame only, as it applies to the whole file.
      GifAddExtensionBlock(&image->ExtensionBlockCount, &image->ExtensionBlocks, CONTINUE_EXT_FUNC_CODE, 3, loop);
    }
    // The delay is in hundredths of a second, so 4 means 40 ms per frame; the finished frame stays
    // in place under the next one.
    GraphicsControlBlock gcb{DISPOSE_DO_NOT, false, 4, NO_TRANSPARENT_COLOR};
    Check(EGifGCBToSavedExtension(&gcb, gif, i), "EGifGCBToSavedExtension");
  }
  if (SpewAndFree(gif) != GIF_OK) throw std::runtime_error("EGifSpew failed");
  return out;
}

int SpewAndFree(GifFileType* gif) {
  // These pointers are taken before the spew because gif cannot be read afterwards. The saved
  // images and their maps, pixels and extensions remain the caller's to free, and the result is
  // kept so that failure can be reported after the clean-up.
  ColorMapObject* global = gif->SColorMap;
  SavedImage* images = gif->SavedImages;
  const int count = gif->ImageCount;
  const int result = EGifSpew(gif);  // frees `gif` itself
  if (global) GifFreeMapObject(global);
  for (int i = 0; i < count; ++i) {
    std::free(images[i].RasterBits);
    if (images[i].ImageDesc.ColorMap) GifFreeMapObject(images[i].ImageDesc.ColorMap);
    GifFreeExtensions(&images[i].ExtensionBlockCount, &images[i].ExtensionBlocks);
  }
  std::free(images);
  return result;
}

// ---- GIF structure ------------------------------------------------------

std::vector<ImageData> FindImages(const std::vector<uint8_t>& f) {
  std::vector<ImageData> images;
  // The argument is an exclusive end offset, so one equal to the file size passes. Skips may move
  // p beyond the end; the next call to this check catches that before a byte is read.
  const auto need = [&](size_t end) {
    if (end > f.size()) throw std::runtime_error("truncated GIF workload");
  };
  need(13);
  size_t p = 13;
  int global_depth = 0;
  if (f[10] & 0x80) {
    global_depth = (f[10] & 7) + 1;
    // A table takes 3 bytes per entry: depth 8 adds 768, moving p from 13 to 781.
    p += 3u << global_depth;
  }
  const auto skip_sub_blocks = [&]() {
    for (;;) {
      need(p + 1);
      const uint8_t n = f[p++];
      if (n == 0) return;
      p += n;
    }
  };
  for (;;) {
    need(p + 1);
    const uint8_t b = f[p++];
    if (b == 0x3B) break;
    if (b == 0x21) {
      ++p;  // label
      skip_sub_blocks();
    } else if (b == 0x2C) {
      need(p + 9);
      ImageData image;
      // p is just past the 0x2C byte, and the first four bytes are the left and top position, so
      // the size starts at offset 4.
      image.width = GetLE16(&f[p + 4]);
      image.height = GetLE16(&f[p + 6]);
      const uint8_t flags = f[p + 8];
      image.interlaced = (flags & 0x40) != 0;
      image.color_depth = global_depth;
      p += 9;
      // A local table replaces the global depth for this image only. With neither table the depth
      // stays 0.
      if (flags & 0x80) {
        image.color_depth = (flags & 7) + 1;
        p += 3u << image.color_depth;
      }
      // The range runs from the code size byte through the zero-length sub-block.
      image.offset = p;
      ++p;  // code size
      skip_sub_blocks();
      image.size = p - image.offset;
      images.push_back(image);
    } else {
      throw std::runtime_error("unexpected block in GIF workload");
    }
  }
  return images;
}

uint64_t CountLzwCodes(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int code_size = data[0];
  std::vector<uint8_t> bytes;
  // Joins the sub-block payloads first, because a code may straddle two blocks. The clamp below
  // keeps a final block that claims too much within the input.
  for (size_t p = 1; p < size && data[p] != 0; p += size_t(data[p]) + 1) {
    const size_t n = std::min<size_t>(data[p], size - p - 1);
    bytes.insert(bytes.end(), data + p + 1, data + p + 1 + n);
  }
  const unsigned clear = 1u << code_size, end = clear + 1;
  // For code size 8, clear is 256, end is 257, the first free entry is 258 and codes start at 9
  // bits.
  unsigned width = unsigned(code_size) + 1, next = clear + 2;
  bool have_previous = false;
  uint64_t codes = 0, bit = 0;
  const uint64_t total_bits = uint64_t(bytes.size()) * 8;
  while (bit + width <= total_bits) {
    unsigned code = 0;
    for (unsigned i = 0; i < width; ++i, ++bit)
      code |= unsigned((bytes[bit >> 3] >> (bit & 7)) & 1) << i;
    // Clear and end codes are counted too, since this comes before either is examined.
    ++codes;
    if (code == clear) {
      width = unsigned(code_size) + 1;
      next = clear + 2;
      have_previous = false;
      continue;
    }
    if (code == end) break;
    // Follows the decoder's table size without storing strings: the first code after a clear adds
    // no entry, each later one adds one, up to 4096.
    if (have_previous && next < 4096) ++next;
    have_previous = true;
    // Widths must grow exactly as in a decoder or all later codes are misread. With code size 8,
    // next reaches 512 after 255 codes following a clear, and reading continues at 10 bits; 12 is
    // the limit.
    if (next == (1u << width) && width < 12) ++width;
  }
  return codes;
}

}  // namespace fw::bench
