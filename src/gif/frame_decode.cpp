// Decoding a frame's code stream into indexed pixels or its bitmap, drawing
// frames and the document, and the document's palette.
//
// A frame decodes to an indexed image (bottom-up rows) whose depth follows
// the frame's colour table: 1 bit for 2 colours, 4 bits for 4 to 16, 8 bits
// for 32 to 256. The palette always has 2^depth entries: the table's colours,
// then mid-grey (128, 128, 128, reserved 128) for the rest.
#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "gif/gif_image.h"
#include "gif/lzw_decoder.h"
#include "platform/errors.h"
#include "platform/keyed_draw.h"

namespace fw {

namespace {

// Frame sizes come from files, up to 65535 x 65535, so a 44-byte file could
// ask for a 4 GiB pixel buffer. A frame is decoded only up to kMaxBitmapPixels
// pixels, the most a platform bitmap may hold (171 MiB at 8 bits per pixel);
// a larger one is refused before anything is allocated.
constexpr int64_t kMaxFramePixels = int64_t(kMaxBitmapPixels);

// Bits per pixel of the decoded picture for a colour table of 2^color_depth entries.
int BmpDepthFor(uint8_t color_depth) {
  if (color_depth == 1) return 1;
  if (color_depth >= 2 && color_depth <= 4) return 4;
  if (color_depth >= 5 && color_depth <= 8) return 8;
  throw EInvalidGraphicOperation(kWrongColorCount);
}

// The depth of the mask (2^depth - 1) the decoder applies to a code at or
// above the clear code that corrupt data puts where a single index must be
// (the codes below the clear code are single indices whatever the table's
// size). It follows the code size when that is the smaller, else the table's
// depth, so such an index stays inside both. A code size the decoder refuses
// (outside 2..9) changes nothing: the decoder marks the frame damaged and
// stops.
uint8_t IndexMaskDepth(const TMemoryStream& code, uint8_t color_depth) {
  if (code.Size() == 0) return color_depth;
  const uint8_t code_size = code.Memory()[0];
  if (code_size >= 2 && code_size < color_depth) return code_size;
  return color_depth;
}

// The refusal of a picture too large to decode, naming the frame (its index)
// and its size.
[[noreturn]] void RaiseTooLarge(const TGIFFrame& frame) {
  const GifSize& size = frame.Encoding()->ImageSize;
  throw EInvalidGraphicOperation(Format("Frame %d (%d x %d) is too large",
                                        int(frame.OwnerImage()->IndexOfFrame(&frame)), int(size.width),
                                        int(size.height)));
}

// The decoded picture's palette: the table's colours, then mid-grey (128,
// 128, 128, reserved 128) up to 2^bits entries.
TPalette DecodedPalette(const ColorTable& table, int bits) {
  BmpPalette full;
  TableToBmpPalette(table, full);
  return TPalette(full.begin(), full.begin() + (size_t(1) << bits));
}

// Sets the image to the frame's size, depth and palette with room for its
// rows; raises before anything is allocated when the frame cannot be
// decoded (the image is then left 0 x 0). `held` is what the document's
// bitmaps already take: the decoded rows may not take it past `limit`.
void LayOut(const TGIFFrame& frame, uint64_t held, uint64_t limit, IndexedImage& image) {
  const TGIFItem& item = *frame.Encoding();
  image.width = image.height = 0;
  const int bits = BmpDepthFor(item.ColorDepth);
  const int32_t width = std::max<int32_t>(item.ImageSize.width, 0);
  const int32_t height = std::max<int32_t>(item.ImageSize.height, 0);
  // A picture read under a PictureBudget (a GIF file loaded as a picture)
  // takes no more than it allows either.
  limit = std::min(limit, held + PictureBytesAllowed());
  if (int64_t(width) * height > kMaxFramePixels ||
      held + DibStride(uint64_t(width), bits) * uint64_t(height) > limit) {
    RaiseTooLarge(frame);
  }
  // Not cleared: the decoder writes every byte, and a bitmap takes the block
  // over as it is.
  image.Reset(width, height, bits);
  image.palette = DecodedPalette(item.Colors, bits);
}

// Decodes the frame's code stream into the image's rows (any contents: the
// decoder writes every byte); returns whether the decoder found damage.
// Progress goes to `progress` (may be null).
bool DecodeRows(const TGIFFrame& frame, IndexedImage& image, ProgressSink* progress) {
  const TGIFItem& item = *frame.Encoding();
  // A frame without a code stream decodes as an empty one: the decoder finds
  // no code size byte and raises the stream read error. The code stream is
  // read through a view of its own: copies of a document share their frames'
  // code streams, and the preview's thread, the save's pool and the editor
  // may decode the same one at once.
  TMemoryStream code = item.CodeStream ? item.CodeStream->ReadingView() : TMemoryStream();
  bool damaged = false;
  DecodeLzw(code, image.width, image.height, image.bits, frame.Interlace(), progress, damaged,
            image.rows.Data(), IndexMaskDepth(code, item.ColorDepth));
  return damaged;
}

}  // namespace

void TGIFFrame::DecodePixels(IndexedImage& image, bool report_progress) {
  image.width = image.height = 0;
  image.stride = 0;
  if (!HasCodeStream()) return;
  // The rows are the caller's, not the document's: only the limit of one
  // picture applies.
  LayOut(*this, 0, kMaxDecodedBytes, image);
  bool damaged = false;
  try {
    damaged = DecodeRows(*this, image, report_progress ? OwnerImage() : nullptr);
  } catch (...) {
    image.width = image.height = 0;  // nothing decoded is given
    throw;
  }
  if (damaged) damaged_ = true;
}

void TGIFFrame::DecodeIntoBitmap(TBitmap& bitmap) {
  IndexedImage image;
  LayOut(*this, owner_->DecodedBytes() - BitmapBytes(), owner_->DecodedBytesLimit(), image);
  if (DecodeRows(*this, image, OwnerImage())) damaged_ = true;
  // A frame without a pixel (0 wide or high) has no picture to show: the
  // bitmap stays empty.
  if (image.width == 0 || image.height == 0) return;
  bitmap.AdoptPixels(image.width, image.height, image.bits, std::move(image.palette), std::move(image.rows));
  // What a bitmap loaded from a BMP file has.
  bitmap.SetHandleType(TBitmapHandleType::bmDIB);
}

uint64_t TGIFFrame::PendingDecodeBytes() const {
  if ((bitmap_ && !bitmap_->Empty()) || !HasCodeStream()) return 0;
  const uint8_t depth = encoding_->ColorDepth;
  // A frame without a colour table decodes to nothing (it fails).
  if (depth < 1 || depth > 8) return 0;
  const GifSize& size = encoding_->ImageSize;
  return PictureBytes(uint64_t(std::max<int32_t>(size.width, 0)), uint64_t(std::max<int32_t>(size.height, 0)),
                      BmpDepthFor(depth));
}

void TGIFFrame::DrawFrame(TCanvas& canvas, const TRect& rect, bool transparent) {
  TBitmap& picture = *FrameBitmap();
  if (transparent && key_color_ != clNone) {
    // A picture decoded from the code stream holds the file's indices:
    // exactly the pixels of the transparent index are left out, whatever
    // other entries share its colour. A picture that is not (yet) encoded
    // has no colour table here and is keyed on the colour.
    const int32_t index = HasCodeStream() ? TransparentIndex() : -1;
    StretchDrawKeyedIndex(canvas, rect.left, rect.top, rect.Width(), rect.Height(),
                          Rect(0, 0, picture.Width(), picture.Height()), picture, index, key_color_);
  } else {
    canvas.StretchDraw(rect, picture);
  }
}

void TGIFImage::Draw(TCanvas& canvas, const TRect& rect) {
  if (active_index_ < 0 || active_index_ >= FrameCount()) return;
  FrameAt(active_index_)->DrawFrame(canvas, rect, GetTransparent());
}

TPalette TGIFImage::GetPalette() {
  if (frames_.empty()) return {};
  return ActiveBitmap()->GetPalette();
}

}  // namespace fw
