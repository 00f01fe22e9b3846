#include "platform/png.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <new>

#include "platform/errors.h"
#include "platform/files.h"

namespace fw {

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// libpng reports fatal errors through the error function, which must not
// return: it jumps back to the setjmp in RunDecode or RunEncode. Those two
// hold only trivially destructible locals and reach every buffer with a
// destructor through a job record owned by their caller, so the jump skips
// no destructor; the caller frees libpng's structures through a guard and
// turns the result into an exception once the jump is behind it.

void PngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarn(png_structp, png_const_charp) {}

// ---- Decoding -----------------------------------------------------------------

struct PngSource {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

void PngRead(png_structp png, png_bytep out, size_t count) {
  auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
  if (count > src->size - src->pos) png_error(png, "read past the end of the data");
  std::memcpy(out, src->data + src->pos, count);
  src->pos += count;
}

struct ReadStructs {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ReadStructs() {
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngWarn);
    if (png) info = png_create_info_struct(png);
    if (!png || !info) {
      png_destroy_read_struct(png ? &png : nullptr, nullptr, nullptr);
      throw std::bad_alloc();
    }
  }
  ~ReadStructs() { png_destroy_read_struct(&png, &info, nullptr); }
  ReadStructs(const ReadStructs&) = delete;
  ReadStructs& operator=(const ReadStructs&) = delete;
};

enum class DecodeResult { Ok, Invalid, TooLarge, OutOfMemory };

struct DecodeJob {
  PngSource* source;
  uint32_t max_side;
  std::vector<uint8_t>* pixels;
  std::vector<png_bytep>* rows;
  uint32_t width;
  uint32_t height;
};

// Takes the address space for a picture of w x h; false when there is no
// memory. Only an interlaced picture, whose first pass already reaches rows
// all over it, gets all its rows at once; other pictures get each row as it
// is decoded (GrowRow), so a file that declares a large picture and stops
// early costs the rows it holds, not the picture's size. Kept out of
// RunDecode so no exception starts between its setjmp and a longjmp.
bool AllocateRows(DecodeJob* job, uint32_t w, uint32_t h, bool interlaced) {
  try {
    job->pixels->reserve(size_t(w) * h * 4);  // no page is touched yet
    if (interlaced) {
      job->pixels->resize(size_t(w) * h * 4);
      job->rows->resize(h);
      for (uint32_t y = 0; y < h; ++y) (*job->rows)[y] = job->pixels->data() + size_t(y) * w * 4;
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// The next row of a picture that is not interlaced: within the reserved
// capacity, so it neither moves the rows before it nor allocates.
png_bytep GrowRow(DecodeJob* job, size_t row_bytes) {
  const size_t at = job->pixels->size();
  job->pixels->resize(at + row_bytes);
  return job->pixels->data() + at;
}

DecodeResult RunDecode(png_structp png, png_infop info, DecodeJob* job) {
  if (setjmp(png_jmpbuf(png))) return DecodeResult::Invalid;
  png_set_read_fn(png, job->source, PngRead);
  // Sides are checked here, against the caller's limit, so that a picture
  // refused for its size is named as too large rather than not valid.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_read_info(png, info);
  const uint32_t w = png_get_image_width(png, info);
  const uint32_t h = png_get_image_height(png, info);
  job->width = w;
  job->height = h;
  // Decoded as 32-bit rows: the same limit every picture reader applies.
  if (w > job->max_side || h > job->max_side || !PictureFits(w, h, 32)) return DecodeResult::TooLarge;
  const int color_type = png_get_color_type(png, info);
  // Every PNG becomes 8-bit blue, green, red, alpha.
  png_set_expand(png);  // palette and low-depth grey to 8 bits, tRNS to alpha
  png_set_scale_16(png);
  if (color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_GRAY_ALPHA)
    png_set_gray_to_rgb(png);
  png_set_bgr(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);  // opaque alpha where the image has none
  const bool interlaced = png_set_interlace_handling(png) > 1;
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t(w) * 4) return DecodeResult::Invalid;
  if (!AllocateRows(job, w, h, interlaced)) return DecodeResult::OutOfMemory;
  if (interlaced) {
    png_read_image(png, job->rows->data());
  } else {
    for (uint32_t y = 0; y < h; ++y) png_read_row(png, GrowRow(job, size_t(w) * 4), nullptr);
  }
  return DecodeResult::Ok;
}

// ---- Encoding -----------------------------------------------------------------

struct WriteStructs {
  png_structp png = nullptr;
  png_infop info = nullptr;
  WriteStructs() {
    png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngWarn);
    if (png) info = png_create_info_struct(png);
    if (!png || !info) {
      png_destroy_write_struct(png ? &png : nullptr, nullptr);
      throw std::bad_alloc();
    }
  }
  ~WriteStructs() { png_destroy_write_struct(&png, &info); }
  WriteStructs(const WriteStructs&) = delete;
  WriteStructs& operator=(const WriteStructs&) = delete;
};

struct EncodeJob {
  TBitmap* source;
  std::vector<uint8_t>* out;
  std::vector<uint8_t>* row;
  bool keyed;
  TColor key;  // RGB value of the transparent colour when keyed
  bool out_of_memory;
};

void PngWrite(png_structp png, png_bytep data, size_t count) {
  auto* job = static_cast<EncodeJob*>(png_get_io_ptr(png));
  bool failed = false;
  try {
    job->out->insert(job->out->end(), data, data + count);
  } catch (const std::bad_alloc&) {
    failed = true;
  }
  if (failed) {
    job->out_of_memory = true;
    png_error(png, "out of memory");
  }
}

void PngFlush(png_structp) {}

bool RunEncode(png_structp png, png_infop info, EncodeJob* job) {
  if (setjmp(png_jmpbuf(png))) return false;
  TBitmap& src = *job->source;
  const uint32_t w = uint32_t(src.Width());
  const uint32_t h = uint32_t(src.Height());
  png_set_write_fn(png, job, PngWrite, PngFlush);
  png_set_IHDR(png, info, w, h, 8, job->keyed ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const size_t channels = job->keyed ? 4 : 3;
  for (uint32_t y = 0; y < h; ++y) {
    uint8_t* out = job->row->data();
    for (uint32_t x = 0; x < w; ++x, out += channels) {
      const TColor c = src.PixelColor(int32_t(x), int32_t(y));
      out[0] = uint8_t(c & 0xFF);
      out[1] = uint8_t((c >> 8) & 0xFF);
      out[2] = uint8_t((c >> 16) & 0xFF);
      if (job->keyed) out[3] = (c & 0xFFFFFF) == job->key ? 0 : 255;
    }
    png_write_row(png, job->row->data());
  }
  png_write_end(png, info);
  return true;
}

}  // namespace

bool IsPngData(const uint8_t* data, size_t size) {
  return size >= sizeof kPngSignature && std::memcmp(data, kPngSignature, sizeof kPngSignature) == 0;
}

void DecodePng(const uint8_t* data, size_t size, RgbaPicture& out, uint32_t max_side) {
  if (!IsPngData(data, size)) throw EInvalidGraphic(kPngInvalid);
  PngSource source{data, size, 0};
  std::vector<uint8_t> pixels;
  std::vector<png_bytep> rows;
  DecodeJob job{&source, max_side, &pixels, &rows, 0, 0};
  DecodeResult result;
  {
    ReadStructs structs;
    result = RunDecode(structs.png, structs.info, &job);
  }
  switch (result) {
    case DecodeResult::Ok: break;
    case DecodeResult::Invalid: throw EInvalidGraphic(kPngInvalid);
    case DecodeResult::TooLarge:
      // Within the pixel limit but past the budget: the budget's refusal.
      if (job.width <= max_side && job.height <= max_side && uint64_t(job.width) * job.height <= kMaxBitmapPixels &&
          PictureBytes(job.width, job.height, 32) <= kMaxDecodedBytes) {
        CheckPictureSize(job.width, job.height, 32);
      }
      throw EInvalidGraphic(Format(kPngTooLarge, job.width, job.height));
    case DecodeResult::OutOfMemory: throw std::bad_alloc();
  }
  out.width = int32_t(job.width);
  out.height = int32_t(job.height);
  out.bgra = std::move(pixels);
}

void ReadPngFile(const std::string& path, RgbaPicture& out) {
  // The signature is checked before the rest of the file is read, and the
  // snapshot is decoded where it lies, without a copy.
  const FileSnapshot file = ReadFileSnapshot(path, sizeof kPngSignature, [](const uint8_t* p, size_t n) {
    if (!IsPngData(p, n)) throw EInvalidGraphic(kPngInvalid);
  });
  DecodePng(file.data, file.size, out);
}

std::vector<uint8_t> EncodePng(TBitmap& bitmap) {
  if (bitmap.Empty()) throw EInvalidGraphic(kPngInvalid);
  const bool keyed = bitmap.Transparent();
  std::vector<uint8_t> out;
  std::vector<uint8_t> row(size_t(bitmap.Width()) * (keyed ? 4 : 3));
  EncodeJob job{&bitmap, &out, &row, keyed, keyed ? ColorToRGB(bitmap.TransparentColor()) : 0, false};
  bool ok;
  {
    WriteStructs structs;
    ok = RunEncode(structs.png, structs.info, &job);
  }
  if (job.out_of_memory) throw std::bad_alloc();
  if (!ok) throw EInvalidGraphic(kPngInvalid);
  return out;
}

void WritePngFile(const std::string& path, TBitmap& bitmap) {
  const std::vector<uint8_t> bytes = EncodePng(bitmap);
  WriteFileAtomic(path, bytes);
}

}  // namespace fw
