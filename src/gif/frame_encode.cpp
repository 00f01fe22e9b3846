// Encoding frames that hold only a bitmap.
//
// A frame filled from a picture (a BMP, JPEG or icon file, the clipboard)
// has a bitmap and no code stream. Before a document is written, such a frame
// is encoded: a bitmap of 1, 4 or 8 bits per pixel goes as it is, anything
// deeper is reduced to 8 bits first; the indexed image that results gives the
// frame's colour table (2^bits entries, the palette's colours and black past
// its end) and, through the LZW encoder, its image data.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "color/reduce.h"
#include "gif/frame_pool.h"
#include "gif/gif_format.h"
#include "gif/gif_image.h"
#include "gif/gif_writer.h"
#include "gif/gif_writer_steps.h"
#include "gif/lzw_encoder.h"
#include "platform/bitmap.h"
#include "platform/errors.h"

namespace fw {

namespace {

// A GIF image descriptor holds width and height in 16 bits: a larger picture
// is refused with its size (before any colour reduction is spent on it).
void RefuseOversizedPicture(int64_t width, int64_t height) {
  if (width > kMaxGifSide || height > kMaxGifSide) {
    throw EInvalidGraphicOperation(Format(kPictureTooLargeForGif, int(width), int(height)));
  }
}

}  // namespace

void PrepareFrames(TGIFImage& document) { GifWriter::PrepareFrames(document); }

void EncodeFrameBitmap(TGIFFrame& frame) { GifWriter::EncodeBitmap(frame); }

void EncodeFrame(TGIFFrame& frame, const IndexedImage& image) { GifWriter::Encode(frame, image); }

void GifWriter::PrepareFrames(TGIFImage& doc) { PrepareFrames(doc, 1); }

namespace {

// Progress reports of an encoding done on a worker, kept to be given to the
// document in frame order on the calling thread, where its listeners live.
class RecordedProgress : public ProgressSink {
 public:
  explicit RecordedProgress(bool wants) : wants_(wants) {}
  void ReportProgress(TProgressStage stage, uint8_t percent, const std::string& message) override {
    reports_.push_back(Report{stage, percent, message});
  }
  bool WantsProgress() const override { return wants_; }

  // Gives the reports to `sink` as the encoder would have. A report that
  // raises ends the replay as it would have ended the encoding: the failure
  // is reported (psEnding, 0 %, its message; a failing report of that is
  // dropped) unless it came from the final report, and passes on.
  void Replay(ProgressSink& sink) const {
    for (const Report& r : reports_) {
      if (r.stage == TProgressStage::psRunning && !sink.WantsProgress()) continue;
      try {
        sink.ReportProgress(r.stage, r.percent, r.message);
      } catch (const Exception& e) {
        if (r.stage != TProgressStage::psEnding) {
          try {
            sink.ReportProgress(TProgressStage::psEnding, 0, e.Message());
          } catch (...) {
          }
        }
        throw;
      }
      if (r.stage == TProgressStage::psEnding) return;
    }
  }

 private:
  struct Report {
    TProgressStage stage;
    uint8_t percent;
    std::string message;
  };
  bool wants_;
  std::vector<Report> reports_;
};

}  // namespace

// One frame's bitmap, reduced and encoded off the calling thread.
struct GifWriter::EncodedBitmap {
  IndexedImage reduced;  // rows freed once encoded; the palette and geometry stay
  std::unique_ptr<TMemoryStream> code_stream;
  int32_t key_index = -1;
  bool gray = false;
  bool reduced_ok = false;  // the reduction finished (its key index and grey mark count)
  std::exception_ptr error;
  std::unique_ptr<RecordedProgress> progress;
};

GifWriter::EncodedBitmap GifWriter::ReduceAndCompress(TGIFFrame& frame, bool wants_progress) {
  EncodedBitmap out;
  out.progress = std::make_unique<RecordedProgress>(wants_progress);
  try {
    out.reduced = ReduceFrameBitmap(frame, out.key_index, out.gray);
    out.reduced_ok = true;
    CheckEncodable(out.reduced);
    out.code_stream = std::make_unique<TMemoryStream>();
    CompressPixels(*out.code_stream, out.reduced, false, out.progress.get());
    out.reduced.rows = PageBlock();
  } catch (...) {
    out.error = std::current_exception();
  }
  return out;
}

void GifWriter::PrepareFrames(TGIFImage& doc, int threads) {
  FramePool pool(threads);
  if (pool.Threads() <= 1) {
    for (const auto& frame : doc.frames_) {
      if (!frame->HasCodeStream()) {
        // An empty stream holds no picture; the bitmap is encoded in its place.
        frame->encoding_->CodeStream.reset();
        EncodeBitmap(*frame);
      }
      frame->SyncControlBlock();
    }
    return;
  }
  // The same steps with the reduction and the LZW encoding of the frames'
  // bitmaps on the pool: the results are applied in frame order, exactly as
  // the loop above applies them (a frame that shares its encoding with one
  // encoded before it is not encoded again; the first failure stops the
  // save with the frames before it encoded). A few frames per thread are in
  // flight at a time.
  const size_t count = doc.frames_.size();
  const bool wants = doc.WantsProgress();
  std::deque<std::future<EncodedBitmap>> pending;
  size_t submitted = 0;
  for (size_t i = 0; i < count; ++i) {
    while (submitted < count && submitted < i + pool.Window()) {
      TGIFFrame* frame = doc.frames_[submitted++].get();
      if (frame->HasCodeStream()) {
        pending.push_back(std::future<EncodedBitmap>());
      } else {
        pending.push_back(pool.Submit([frame, wants] { return ReduceAndCompress(*frame, wants); }));
      }
    }
    std::future<EncodedBitmap> result = std::move(pending.front());
    pending.pop_front();
    TGIFFrame& frame = *doc.frames_[i];
    if (result.valid()) {
      EncodedBitmap encoded = result.get();
      if (!frame.HasCodeStream()) {
        frame.encoding_->CodeStream.reset();
        ApplyEncodedBitmap(frame, encoded);
      }
    }
    frame.SyncControlBlock();
  }
}

void GifWriter::ApplyEncodedBitmap(TGIFFrame& frame, EncodedBitmap& encoded) {
  if (encoded.reduced_ok) {
    if (encoded.gray) frame.gray_reduced_ = true;
    if (encoded.key_index >= 0) frame.key_index_ = encoded.key_index;
  }
  // Failed before the encoder started: the frame keeps its encoding.
  if (encoded.error && !encoded.code_stream) std::rethrow_exception(encoded.error);
  const std::shared_ptr<TGIFItem> keep = frame.encoding_;
  TGIFItem& item = *keep;
  frame.interlace_ = false;
  TableFromBmpPalette(item.Colors, encoded.reduced.palette, int32_t(1) << encoded.reduced.bits);
  item.CodeStream = std::make_unique<TMemoryStream>();
  try {
    if (frame.owner_) encoded.progress->Replay(*frame.owner_);
    if (encoded.error) std::rethrow_exception(encoded.error);
  } catch (const EAbort&) {
    frame.ResetFrame();
    throw;
  }
  item.CodeStream = std::move(encoded.code_stream);
  item.CodeStream->Rewind();
  FinishEncoding(frame, encoded.reduced.width, encoded.reduced.height);
}

IndexedImage GifWriter::ReduceFrameBitmap(TGIFFrame& frame, int32_t& key_index, bool& gray) {
  key_index = -1;
  gray = false;
  TBitmap* const bitmap = frame.bitmap_.get();
  if (!bitmap || bitmap->GetEmpty()) throw EInvalidGraphicOperation(kNoGifData);
  RefuseOversizedPicture(bitmap->Width(), bitmap->Height());

  switch (bitmap->PixelFormat()) {
    case TPixelFormat::pf1bit:
    case TPixelFormat::pf4bit:
    case TPixelFormat::pf8bit:
      // Pixels and palette as they are.
      return IndexedCopy(*bitmap);
    default: {
      const ReductionMethod method =
          frame.gray_reduced_ ? ReductionMethod::ReduceGrey : kDefaultReduction;
      // The transparent colour survives the reduction: its pixels keep an
      // entry of exactly that colour, which becomes the transparent index.
      IndexedImage reduced = ReduceBitmap(*bitmap, TPixelFormat::pf8bit, method, frame.key_color_, &key_index);
      gray = method == ReductionMethod::ReduceGrey;
      return reduced;
    }
  }
}

void GifWriter::EncodeBitmap(TGIFFrame& frame) {
  int32_t key_index = -1;
  bool gray = false;
  const IndexedImage reduced = ReduceFrameBitmap(frame, key_index, gray);
  if (gray) frame.gray_reduced_ = true;
  if (key_index >= 0) frame.key_index_ = key_index;
  Encode(frame, reduced);
}

void GifWriter::CheckEncodable(const IndexedImage& image) {
  if ((image.bits != 1 && image.bits != 4 && image.bits != 8) || image.width <= 0 || image.height <= 0) {
    throw EInvalidGraphicOperation(kEncodingError);
  }
  RefuseOversizedPicture(image.width, image.height);
  if (image.stride < DibStride(uint64_t(image.width), image.bits) || image.rows.Size() < image.Bytes()) {
    throw EInvalidGraphicOperation(kEncodingError);
  }
}

void GifWriter::Encode(TGIFFrame& frame, const IndexedImage& image) {
  // Everything the encoder will touch is checked before the frame changes.
  CheckEncodable(image);
  const int32_t color_count = int32_t(1) << image.bits;

  // Held here: ResetFrame below replaces the frame's Encoding.
  const std::shared_ptr<TGIFItem> encoding = frame.encoding_;
  TGIFItem& item = *encoding;
  frame.interlace_ = false;
  // Entries the palette does not hold stay black.
  TableFromBmpPalette(item.Colors, image.palette, color_count);
  if (item.CodeStream) {
    item.CodeStream->Clear();
  } else {
    item.CodeStream = std::make_unique<TMemoryStream>();
  }

  try {
    CompressPixels(*item.CodeStream, image, false, frame.owner_);
  } catch (const EAbort&) {
    // A cancelled encoding leaves no half-made picture behind.
    item.CodeStream->Clear();
    frame.ResetFrame();
    throw;
  } catch (...) {
    // A partial code stream would count as encoded data and be written as
    // it stands by the next save; emptied, the next save encodes again.
    item.CodeStream->Clear();
    throw;
  }
  item.CodeStream->Rewind();
  FinishEncoding(frame, image.width, image.height);
}

void GifWriter::FinishEncoding(TGIFFrame& frame, int32_t width, int32_t height) {
  TGIFItem& item = *frame.encoding_;
  const uint8_t depth = TableDepth(item.Colors.Count);
  item.ColorDepth = depth;
  TGIFImage& owner = *frame.owner_;
  TGIFData& header = *owner.shared_header_;
  if (header.GlobalTable.Count == 0) {
    // The first frame encoded into a document without a global table gives
    // it its colours for good.
    header.GlobalTable = item.Colors;
    header.GlobalDepth = depth;
    frame.own_color_table_ = false;
  } else {
    frame.own_color_table_ = true;
  }
  item.ImageSize = GifSize{width, height};
  // The logical screen holds 16 bits; it grows to take the frame, never shrinks.
  const int64_t right = int64_t(width) + frame.offset_.x;
  const int64_t bottom = int64_t(height) + frame.offset_.y;
  owner.logical_width_ = uint16_t(std::clamp<int64_t>(std::max<int64_t>(owner.logical_width_, right), 0, 0xFFFF));
  owner.logical_height_ = uint16_t(std::clamp<int64_t>(std::max<int64_t>(owner.logical_height_, bottom), 0, 0xFFFF));
}

}  // namespace fw
