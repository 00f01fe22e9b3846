// Encoding frames that hold only a bitmap.
//
// A frame filled from a picture (a BMP, JPEG or icon file, the clipboard)
// has a bitmap and no code stream. Before a document is written, such a frame
// is encoded: a bitmap of 1, 4 or 8 bits per pixel goes as it is, anything
// deeper is reduced to 8 bits first; the BMP file image of the result gives
// the frame's colour table and, through the LZW encoder, its image data.
//
// The BMP file image handed to EncodeFrameFromDib (little-endian):
//   0    14   file header; only bfOffBits (offset 10) is used
//   14   40   info header: width, height (> 0, rows bottom-up), 1/4/8 bits,
//             uncompressed
//   54   4 x 2^bits colour table (blue, green, red, reserved)
//   bfOffBits     pixel rows, each padded to a multiple of 4 bytes
#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>

#include "color/reduce.h"
#include "gif/gif_image.h"
#include "gif/lzw_encoder.h"
#include "platform/bitmap.h"
#include "platform/dib.h"
#include "platform/errors.h"

namespace fw {

namespace {

constexpr const char* kNoGifData = "No GIF Data to write";
constexpr const char* kEncodingError = "GIF image encoding error";

// A GIF image descriptor holds width and height in 16 bits.
constexpr int64_t kMaxGifSide = 0xFFFF;

// Colours in the table of a picture of `bits` per pixel; 0 when the encoder
// cannot take that depth.
int32_t ColorsForBitCount(uint16_t bits) {
  switch (bits) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}

// Smallest p >= 1 with 2^p >= count: the depth a GIF colour table of `count`
// entries is written with.
uint8_t TableDepth(int32_t count) {
  uint8_t p = 1;
  while (p < 8 && (int32_t(1) << p) < count) ++p;
  return p;
}

// A GIF image descriptor holds width and height in 16 bits: a larger picture
// is refused with its size (before any colour reduction is spent on it).
void RefuseOversizedPicture(int64_t width, int64_t height) {
  if (width > kMaxGifSide || height > kMaxGifSide) {
    throw EInvalidGraphicOperation(Format(kPictureTooLargeForGif, int(width), int(height)));
  }
}

}  // namespace

void TGIFImage::PrepareFrames() {
  for (const auto& frame : frames_) {
    if (!frame->HasCodeStream()) {
      // An empty stream holds no picture; the bitmap is encoded in its place.
      frame->encoding_->CodeStream.reset();
      frame->EncodeFrameBitmap();
    }
    frame->SyncControlBlock();
  }
}

void TGIFFrame::EncodeFrameBitmap() {
  if (!bitmap_ || bitmap_->GetEmpty()) throw EInvalidGraphicOperation(kNoGifData);
  RefuseOversizedPicture(bitmap_->Width(), bitmap_->Height());

  std::unique_ptr<TMemoryStream> dib;
  switch (bitmap_->PixelFormat()) {
    case TPixelFormat::pf1bit:
    case TPixelFormat::pf4bit:
    case TPixelFormat::pf8bit:
      // Pixels and palette as they are; the bitmap's own save writes the
      // full colour table, so the rows start where bfOffBits says.
      dib = std::make_unique<TMemoryStream>();
      bitmap_->SaveToStream(*dib);
      break;
    default: {
      const ReductionMethod method =
          gray_reduced_ ? ReductionMethod::ReduceGrey : kDefaultReduction;
      // The transparent colour survives the reduction: its pixels keep an
      // entry of exactly that colour, which becomes the transparent index.
      int32_t key_index = -1;
      dib = ReduceBitmap(*bitmap_, TPixelFormat::pf8bit, method, key_color_, &key_index);
      if (method == ReductionMethod::ReduceGrey) gray_reduced_ = true;
      if (key_index >= 0) key_index_ = key_index;
      break;
    }
  }
  EncodeFrameFromDib(*dib);
}

void TGIFFrame::EncodeFrameFromDib(TMemoryStream& dib) {
  dib.Rewind();
  const size_t size = dib.Size();
  const uint8_t* const bytes = dib.Memory();

  // Everything the encoder will touch is checked before the frame changes,
  // so no byte outside the stream is ever read.
  if (size < kBmpFileHeaderSize + kBmpInfoHeaderSize) throw EInvalidGraphicOperation(kEncodingError);
  const BitmapFileHeader file = DecodeFileHeader(bytes);
  const BitmapInfoHeader info = DecodeInfoHeader(bytes + kBmpFileHeaderSize);

  const int32_t color_count = ColorsForBitCount(info.biBitCount);
  if (color_count == 0) throw EInvalidGraphicOperation(kEncodingError);
  // Only the plain layout: a 40-byte (or larger, later-version) info header,
  // uncompressed bottom-up rows, a picture a GIF can describe.
  if (info.biSize < kBmpInfoHeaderSize || info.biCompression != 0 || info.biWidth <= 0 ||
      info.biHeight <= 0) {
    throw EInvalidGraphicOperation(kEncodingError);
  }
  RefuseOversizedPicture(info.biWidth, info.biHeight);
  const uint64_t table_start = uint64_t(kBmpFileHeaderSize) + info.biSize;
  const uint64_t rows_size = DibStride(uint64_t(info.biWidth), info.biBitCount) * uint64_t(info.biHeight);
  if (table_start > size || file.bfOffBits < table_start || file.bfOffBits > size ||
      size - file.bfOffBits < rows_size) {
    throw EInvalidGraphicOperation(kEncodingError);
  }
  // The colour table lies between the headers and the rows; entries a short
  // table does not hold stay black.
  const uint64_t table_bytes = std::min<uint64_t>(uint64_t(color_count) * 4, file.bfOffBits - table_start);
  const std::span<const uint8_t> quads(bytes + table_start, size_t(table_bytes));

  // Held here: ResetFrame below replaces the frame's Encoding.
  const std::shared_ptr<TGIFItem> encoding = encoding_;
  TGIFItem& item = *encoding;
  interlace_ = false;
  TableFromBmpPalette(item.Colors, quads, color_count);
  if (item.CodeStream) {
    item.CodeStream->Clear();
  } else {
    item.CodeStream = std::make_unique<TMemoryStream>();
  }

  try {
    CompressPixels(*item.CodeStream, info, false, bytes + file.bfOffBits, owner_);
  } catch (const EAbort&) {
    // A cancelled encoding leaves no half-made picture behind.
    item.CodeStream->Clear();
    ResetFrame();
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
  TGIFData& header = *owner_->shared_header_;
  if (header.GlobalTable.Count == 0) {
    // The first frame encoded into a document without a global table gives
    // it its colours for good.
    header.GlobalTable = item.Colors;
    header.GlobalDepth = depth;
    own_color_table_ = false;
  } else {
    own_color_table_ = true;
  }
  item.ImageSize = GifSize{info.biWidth, info.biHeight};
  // The logical screen holds 16 bits; it grows to take the frame, never shrinks.
  const int64_t right = int64_t(info.biWidth) + offset_.x;
  const int64_t bottom = int64_t(info.biHeight) + offset_.y;
  owner_->logical_width_ = uint16_t(std::clamp<int64_t>(std::max<int64_t>(owner_->logical_width_, right), 0, 0xFFFF));
  owner_->logical_height_ = uint16_t(std::clamp<int64_t>(std::max<int64_t>(owner_->logical_height_, bottom), 0, 0xFFFF));
}

}  // namespace fw
