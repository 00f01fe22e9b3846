#include "platform/jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
// After jpeglib.h: which messages exist depends on its configuration.
#include <jerror.h>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/stream.h"

namespace fw {

namespace {

// libjpeg's memory for one decode (coefficient buffers of progressive files
// and the like), beyond which it fails with an out-of-memory code.
constexpr long kMaxLibjpegMemory = 1L << 30;

// libjpeg reports fatal errors through error_exit, which must not return.
// It jumps back to the setjmp in the Run* functions below; those functions
// hold only trivially destructible locals, and everything with a destructor
// lives in their callers, so the jump skips no destructor.
struct ErrorManager {
  jpeg_error_mgr pub;  // first member: libjpeg sees only this part
  std::jmp_buf jump;
  int code;
  char text[JMSG_LENGTH_MAX];  // libjpeg's own words for the code
};

[[noreturn]] void JumpOut(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  err->code = err->pub.msg_code;
  err->pub.format_message(cinfo, err->text);
  std::longjmp(err->jump, 1);
}

// The exception for a failed decode or encode: the code with libjpeg's
// message for it, or the refusal of a picture by its size.
[[noreturn]] void RaiseFailure(const ErrorManager& err, uint64_t width, uint64_t height) {
  if (err.code == JERR_IMAGE_TOO_BIG && width > 0 && height > 0) CheckPictureSize(width, height, 24);
  throw EJPEG(err.code, err.text);
}

void ErrorExit(j_common_ptr cinfo) { JumpOut(cinfo); }

// libjpeg only warns about damaged image data: it fills what it cannot
// decode with gray and carries on. Missing or undecodable data must fail
// instead of giving a partly gray picture (and a few hundred bytes declaring
// a huge size must not turn into a huge gray picture). Damage outside the
// image data (stray bytes between markers, odd progression or version
// fields) is harmless and stays a silent warning. The Huffman decoder reads
// ahead up to the next marker, so a file that lacks only its end-of-image
// marker fails too.
bool IsFatalWarning(int code) {
  switch (code) {
    case JWRN_JPEG_EOF:       // the file ends early
    case JWRN_HIT_MARKER:     // a scan's data ends early
    case JWRN_HUFF_BAD_CODE:  // undecodable data: the rest of the segment is lost
#if JPEG_LIB_VERSION >= 70 || defined(C_ARITH_CODING_SUPPORTED) || defined(D_ARITH_CODING_SUPPORTED)
    case JWRN_ARITH_BAD_CODE:
#endif
    case JWRN_MUST_RESYNC:    // restart markers out of order: data skipped
      return true;
    default:
      return false;
  }
}

void EmitMessage(j_common_ptr cinfo, int msg_level) {
  if (msg_level >= 0) return;  // trace messages
  ++cinfo->err->num_warnings;
  if (IsFatalWarning(cinfo->err->msg_code)) JumpOut(cinfo);
}

void OutputMessage(j_common_ptr) {}

void InitErrorManager(ErrorManager& err) {
  jpeg_std_error(&err.pub);
  err.pub.error_exit = ErrorExit;
  err.pub.emit_message = EmitMessage;
  err.pub.output_message = OutputMessage;
  err.code = 0;
  err.text[0] = '\0';
}

// Ends a decode that repeats scans beyond kMaxScans.
void DecodeProgress(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > TJPEGImage::kMaxScans) {
    cinfo->err->msg_code = JERR_BAD_PROGRESSION;
    JumpOut(cinfo);
  }
}

// Owners of the libjpeg objects, so that every exit (a jump, a C++
// exception, a normal return) releases libjpeg's memory.
struct Decompressor {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  jpeg_progress_mgr progress;
  Decompressor() {
    std::memset(&cinfo, 0, sizeof cinfo);
    std::memset(&progress, 0, sizeof progress);
    InitErrorManager(err);
    cinfo.err = &err.pub;
    // jpeg_create_decompress only fails when it cannot get its first pool
    // block; that jump lands here.
    if (setjmp(err.jump)) throw std::bad_alloc();
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = kMaxLibjpegMemory;
    progress.progress_monitor = DecodeProgress;
    cinfo.progress = &progress;
  }
  ~Decompressor() { jpeg_destroy_decompress(&cinfo); }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;
};

struct DecodeJob {
  const uint8_t* data;
  size_t size;
  PageBlock* pixels;  // bottom-up 24-bit rows, filled by RunDecode
  std::vector<uint8_t>* row;     // one decoded scanline
  int32_t width;
  int32_t height;
  size_t consumed;
};

// One row of libjpeg output (gray, RGB or CMYK samples) to BMP order B, G, R.
void ConvertRow(const uint8_t* in, uint8_t* out, uint32_t width, J_COLOR_SPACE space,
                bool adobe_inverted) {
  switch (space) {
    case JCS_GRAYSCALE:
      for (uint32_t x = 0; x < width; ++x, out += 3) out[0] = out[1] = out[2] = in[x];
      break;
    case JCS_CMYK:
      // Adobe applications write CMYK inverted (0 = full ink); then the
      // colour is simply channel x key. Plain CMYK is inverted first.
      for (uint32_t x = 0; x < width; ++x, in += 4, out += 3) {
        unsigned c = in[0], m = in[1], y = in[2], k = in[3];
        if (!adobe_inverted) {
          c = 255 - c;
          m = 255 - m;
          y = 255 - y;
          k = 255 - k;
        }
        out[0] = uint8_t((y * k + 127) / 255);
        out[1] = uint8_t((m * k + 127) / 255);
        out[2] = uint8_t((c * k + 127) / 255);
      }
      break;
    default:  // JCS_RGB
      for (uint32_t x = 0; x < width; ++x, in += 3, out += 3) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
      }
      break;
  }
}

bool RunDecode(jpeg_decompress_struct* cinfo, ErrorManager* err, DecodeJob* job) {
  if (setjmp(err->jump)) return false;
  jpeg_mem_src(cinfo, job->data, static_cast<unsigned long>(job->size));
  jpeg_read_header(cinfo, TRUE);
  // Decoded to 24 bits: the declared size is checked before any row is taken.
  job->width = int32_t(std::min<JDIMENSION>(cinfo->image_width, INT32_MAX));
  job->height = int32_t(std::min<JDIMENSION>(cinfo->image_height, INT32_MAX));
  if (!PictureFits(cinfo->image_width, cinfo->image_height, 24)) {
    err->code = JERR_IMAGE_TOO_BIG;
    return false;
  }
  switch (cinfo->jpeg_color_space) {
    case JCS_GRAYSCALE:
      cinfo->out_color_space = JCS_GRAYSCALE;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      cinfo->out_color_space = JCS_CMYK;
      break;
    default:
      cinfo->out_color_space = JCS_RGB;
      break;
  }
  jpeg_start_decompress(cinfo);
  const uint32_t w = cinfo->output_width;
  const uint32_t h = cinfo->output_height;
  const size_t stride = size_t(DibStride(w, 24));
  const bool inverted = cinfo->saw_Adobe_marker;
  job->row->resize(size_t(w) * size_t(cinfo->output_components));
  JSAMPROW rows[1] = {job->row->data()};
  // The first row is decoded before the picture's memory is taken: a few
  // bytes that declare a huge picture fail here, at their first missing data.
  if (jpeg_read_scanlines(cinfo, rows, 1) != 1) {
    // Only a suspending data source returns no line; ours never suspends.
    err->code = JERR_CANT_SUSPEND;
    return false;
  }
  // Not cleared: each row gets its pixels and then its padding.
  *job->pixels = PageBlock(stride * h);
  for (uint32_t y = 0;;) {
    uint8_t* out = job->pixels->Data() + size_t(h - 1 - y) * stride;
    ConvertRow(job->row->data(), out, w, cinfo->out_color_space, inverted);
    std::memset(out + size_t(w) * 3, 0, stride - size_t(w) * 3);
    if (++y == h) break;
    if (jpeg_read_scanlines(cinfo, rows, 1) != 1) {
      err->code = JERR_CANT_SUSPEND;
      return false;
    }
  }
  jpeg_finish_decompress(cinfo);
  job->width = int32_t(w);
  job->height = int32_t(h);
  job->consumed = job->size - cinfo->src->bytes_in_buffer;
  return true;
}

// Encoded bytes go into a vector owned by the caller, so that nothing is
// left to free when libjpeg fails half-way.
struct VectorDestination {
  jpeg_destination_mgr pub;  // first member
  std::vector<uint8_t>* out;
};

constexpr size_t kFirstOutputBlock = 1 << 16;

// Grows the vector without letting an exception cross libjpeg's C frames.
bool GrowOutput(VectorDestination* dest, size_t size) {
  try {
    dest->out->resize(size);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void InitDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
  if (!GrowOutput(dest, kFirstOutputBlock)) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 10);
  dest->pub.next_output_byte = dest->out->data();
  dest->pub.free_in_buffer = dest->out->size();
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
  // libjpeg calls this only when the whole buffer is full.
  const size_t used = dest->out->size();
  if (!GrowOutput(dest, used * 2)) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 10);
  dest->pub.next_output_byte = dest->out->data() + used;
  dest->pub.free_in_buffer = dest->out->size() - used;
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
  dest->out->resize(dest->out->size() - dest->pub.free_in_buffer);
}

struct Compressor {
  jpeg_compress_struct cinfo;
  ErrorManager err;
  VectorDestination dest;
  Compressor() {
    std::memset(&cinfo, 0, sizeof cinfo);
    std::memset(&dest, 0, sizeof dest);
    InitErrorManager(err);
    cinfo.err = &err.pub;
    if (setjmp(err.jump)) throw std::bad_alloc();
    jpeg_create_compress(&cinfo);
    cinfo.mem->max_memory_to_use = kMaxLibjpegMemory;
  }
  ~Compressor() { jpeg_destroy_compress(&cinfo); }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;
};

struct EncodeJob {
  TBitmap* source;  // 24 bits per pixel
  int quality;
  std::vector<uint8_t>* row;
};

bool RunEncode(jpeg_compress_struct* cinfo, ErrorManager* err, EncodeJob* job) {
  if (setjmp(err->jump)) return false;
  TBitmap& src = *job->source;
  cinfo->image_width = JDIMENSION(src.Width());
  cinfo->image_height = JDIMENSION(src.Height());
  cinfo->input_components = 3;
  cinfo->in_color_space = JCS_RGB;
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, job->quality, TRUE);
  jpeg_start_compress(cinfo, TRUE);  // raises JERR_EMPTY_IMAGE for an empty picture
  const uint32_t w = cinfo->image_width;
  while (cinfo->next_scanline < cinfo->image_height) {
    const uint8_t* in = src.ScanLine(int32_t(cinfo->next_scanline));
    uint8_t* out = job->row->data();
    for (uint32_t x = 0; x < w; ++x, in += 3, out += 3) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
    }
    JSAMPROW rows[1] = {job->row->data()};
    jpeg_write_scanlines(cinfo, rows, 1);
  }
  jpeg_finish_compress(cinfo);
  return true;
}

// A 24-bit copy of any bitmap (indexed formats through their palette).
void CopyAs24Bit(TBitmap& src, TBitmap& dst) {
  if (src.Empty()) {
    dst.Assign(nullptr);
    return;
  }
  const int32_t w = src.Width();
  const int32_t h = src.Height();
  const size_t stride = size_t(DibStride(uint64_t(w), 24));
  PageBlock pixels(stride * size_t(h));  // every byte written below
  const bool same = src.BitsPerPixel() == 24;
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* out = pixels.Data() + size_t(h - 1 - y) * stride;
    std::memset(out + size_t(w) * 3, 0, stride - size_t(w) * 3);
    if (same) {
      std::memcpy(out, src.ScanLine(y), size_t(w) * 3);
      continue;
    }
    for (int32_t x = 0; x < w; ++x, out += 3) {
      const TColor c = src.PixelColor(x, y);
      out[0] = GetBValue(c);
      out[1] = GetGValue(c);
      out[2] = GetRValue(c);
    }
  }
  dst.AdoptPixels(w, h, 24, {}, std::move(pixels));
}

std::vector<uint8_t> Encode(TBitmap& bitmap, int quality) {
  // The encoder reads 24-bit rows; other formats go through a copy.
  std::unique_ptr<TBitmap> converted;
  TBitmap* source = &bitmap;
  if (!bitmap.Empty() && bitmap.BitsPerPixel() != 24) {
    converted = std::make_unique<TBitmap>();
    CopyAs24Bit(bitmap, *converted);
    source = converted.get();
  }
  std::vector<uint8_t> out;
  std::vector<uint8_t> row(size_t(source->Width() > 0 ? source->Width() : 0) * 3);
  Compressor c;
  c.dest.pub.init_destination = InitDestination;
  c.dest.pub.empty_output_buffer = EmptyOutputBuffer;
  c.dest.pub.term_destination = TermDestination;
  c.dest.out = &out;
  c.cinfo.dest = &c.dest.pub;
  EncodeJob job{source, quality, &row};
  if (!RunEncode(&c.cinfo, &c.err, &job)) RaiseFailure(c.err, 0, 0);
  return out;
}

}  // namespace

TJPEGImage::TJPEGImage() : bitmap_(std::make_unique<TBitmap>()) {}

TJPEGImage::~TJPEGImage() = default;

void TJPEGImage::Assign(TPersistent* source) {
  if (auto* jpeg = dynamic_cast<TJPEGImage*>(source)) {
    if (jpeg == this) return;
    bitmap_->Assign(jpeg->bitmap_.get());
    quality_ = jpeg->quality_;
    Changed(this);
    return;
  }
  if (auto* bitmap = dynamic_cast<TBitmap*>(source)) {
    auto copy = std::make_unique<TBitmap>();
    CopyAs24Bit(*bitmap, *copy);
    bitmap_ = std::move(copy);
    Changed(this);
    return;
  }
  TGraphic::Assign(source);
}

void TJPEGImage::AssignTo(TPersistent* dest) {
  if (auto* bitmap = dynamic_cast<TBitmap*>(dest)) {
    bitmap->Assign(bitmap_.get());
    return;
  }
  TGraphic::AssignTo(dest);
}

void TJPEGImage::Draw(TCanvas& canvas, const TRect& rect) {
  if (!bitmap_->Empty()) canvas.StretchDraw(rect, *bitmap_);
}

bool TJPEGImage::GetEmpty() { return bitmap_->Empty(); }
int32_t TJPEGImage::GetWidth() { return bitmap_->Width(); }
int32_t TJPEGImage::GetHeight() { return bitmap_->Height(); }

void TJPEGImage::SetWidth(int32_t) {
  throw EInvalidGraphicOperation("Cannot change the size of a JPEG image");
}

void TJPEGImage::SetHeight(int32_t) {
  throw EInvalidGraphicOperation("Cannot change the size of a JPEG image");
}

void TJPEGImage::SetCompressionQuality(int value) {
  quality_ = value < 1 ? 1 : value > 100 ? 100 : value;
}

void TJPEGImage::LoadFromStream(TMemoryStream& stream) {
  const size_t start = stream.Position();
  const size_t size = stream.Remaining();
  PageBlock pixels;
  std::vector<uint8_t> row;
  DecodeJob job{size > 0 ? stream.Memory() + start : nullptr, size, &pixels, &row, 0, 0, 0};
  {
    Decompressor d;
    if (!RunDecode(&d.cinfo, &d.err, &job)) RaiseFailure(d.err, uint64_t(job.width), uint64_t(job.height));
  }
  auto decoded = std::make_unique<TBitmap>();
  decoded->AdoptPixels(job.width, job.height, 24, {}, std::move(pixels));
  bitmap_ = std::move(decoded);
  stream.SetPosition(start + job.consumed);
  Changed(this);
}

void TJPEGImage::SaveToStream(TMemoryStream& stream) {
  const std::vector<uint8_t> bytes = Encode(*bitmap_, quality_);
  stream.WriteBuffer(bytes.data(), bytes.size());
}

void ReadJpegFile(const std::string& path, TBitmap& out) {
  // Every JPEG file starts with the start-of-image marker: anything else is
  // refused before the rest of it is read.
  TMemoryStream stream(ReadFileSnapshot(path, 2, [](const uint8_t* p, size_t n) {
    if (n >= 2 && (p[0] != 0xFF || p[1] != 0xD8)) {
      throw EJPEG(JERR_NO_SOI, Format("Not a JPEG file: starts with 0x%02x 0x%02x", p[0], p[1]));
    }
  }));
  TJPEGImage jpeg;
  jpeg.LoadFromStream(stream);
  // The decoded picture moves: no second copy of it is made.
  out.Assign(std::move(jpeg.Bitmap()));
}

void WriteJpegFile(const std::string& path, TBitmap& bitmap, int quality) {
  const int q = quality < 1 ? 1 : quality > 100 ? 100 : quality;
  const std::vector<uint8_t> bytes = Encode(bitmap, q);
  WriteFileAtomic(path, bytes);
}

}  // namespace fw
