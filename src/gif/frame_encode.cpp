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
#include <memory>

#include "color/reduce.h"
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

void GifWriter::PrepareFrames(TGIFImage& doc) {
  for (const auto& frame : doc.frames_) {
    if (!frame->HasCodeStream()) {
      // An empty stream holds no picture; the bitmap is encoded in its place.
      frame->encoding_->CodeStream.reset();
      EncodeBitmap(*frame);
    }
    frame->SyncControlBlock();
  }
}

void GifWriter::EncodeBitmap(TGIFFrame& frame) {
  TBitmap* const bitmap = frame.bitmap_.get();
  if (!bitmap || bitmap->GetEmpty()) throw EInvalidGraphicOperation(kNoGifData);
  RefuseOversizedPicture(bitmap->Width(), bitmap->Height());

  switch (bitmap->PixelFormat()) {
    case TPixelFormat::pf1bit:
    case TPixelFormat::pf4bit:
    case TPixelFormat::pf8bit:
      // Pixels and palette as they are.
      Encode(frame, IndexedCopy(*bitmap));
      break;
    default: {
      const ReductionMethod method =
          frame.gray_reduced_ ? ReductionMethod::ReduceGrey : kDefaultReduction;
      // The transparent colour survives the reduction: its pixels keep an
      // entry of exactly that colour, which becomes the transparent index.
      int32_t key_index = -1;
      const IndexedImage reduced = ReduceBitmap(*bitmap, TPixelFormat::pf8bit, method, frame.key_color_, &key_index);
      if (method == ReductionMethod::ReduceGrey) frame.gray_reduced_ = true;
      if (key_index >= 0) frame.key_index_ = key_index;
      Encode(frame, reduced);
      break;
    }
  }
}

void GifWriter::Encode(TGIFFrame& frame, const IndexedImage& image) {
  // Everything the encoder will touch is checked before the frame changes.
  if ((image.bits != 1 && image.bits != 4 && image.bits != 8) || image.width <= 0 || image.height <= 0) {
    throw EInvalidGraphicOperation(kEncodingError);
  }
  RefuseOversizedPicture(image.width, image.height);
  if (image.stride < DibStride(uint64_t(image.width), image.bits) || image.rows.Size() < image.Bytes()) {
    throw EInvalidGraphicOperation(kEncodingError);
  }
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
  item.ImageSize = GifSize{image.width, image.height};
  // The logical screen holds 16 bits; it grows to take the frame, never shrinks.
  const int64_t right = int64_t(image.width) + frame.offset_.x;
  const int64_t bottom = int64_t(image.height) + frame.offset_.y;
  owner.logical_width_ = uint16_t(std::clamp<int64_t>(std::max<int64_t>(owner.logical_width_, right), 0, 0xFFFF));
  owner.logical_height_ = uint16_t(std::clamp<int64_t>(std::max<int64_t>(owner.logical_height_, bottom), 0, 0xFFFF));
}

}  // namespace fw
