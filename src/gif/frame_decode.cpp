// Decoding a frame's code stream into its bitmap, drawing frames and the
// document, and the document's palette.
//
// A frame decodes to an indexed, bottom-up device-independent bitmap whose
// depth follows the frame's colour table: 1 bit for 2 colours, 4 bits for 4
// to 16, 8 bits for 32 to 256. The palette always has 2^depth entries: the
// table's colours, then mid-grey (128, 128, 128, reserved 128) for the rest.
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

constexpr uint32_t kBmpFileHeaderBytes = 14;
constexpr uint32_t kBmpInfoHeaderBytes = 40;

// Frame sizes come from files, up to 65535 x 65535, so a 44-byte file could
// ask for a 4 GiB pixel buffer. A frame is decoded only up to 2^28 pixels, the
// most a platform bitmap may hold (256 MiB at 8 bits per pixel); a larger one
// is refused before anything is allocated.
constexpr int64_t kMaxFramePixels = int64_t(kMaxBitmapPixels);

// Bits per pixel of the decoded bitmap for a colour table of 2^color_depth entries.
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

// A frame's picture as bottom-up DIB rows with its palette.
struct DecodedFrame {
  int32_t width = 0;
  int32_t height = 0;
  int depth = 0;
  uint64_t stride = 0;
  BmpPalette palette{};
  PageBlock pixels;
  bool damaged = false;

  uint32_t PaletteEntries() const { return uint32_t(1) << depth; }
  size_t Bytes() const { return size_t(stride * uint64_t(height)); }
};

// The refusal of a picture too large to decode, naming the frame (its index)
// and its size.
[[noreturn]] void RaiseTooLarge(const TGIFFrame& frame) {
  const GifSize& size = frame.Encoding()->ImageSize;
  throw EInvalidGraphicOperation(Format("Frame %d (%d x %d) is too large",
                                        int(frame.OwnerImage()->IndexOfFrame(&frame)), int(size.width),
                                        int(size.height)));
}

// The frame's size, depth and palette; raises before anything is allocated
// when the frame cannot be decoded. `held` is what the document's bitmaps
// already take: the decoded rows may not take it past `limit`.
DecodedFrame FrameLayout(const TGIFFrame& frame, uint64_t held, uint64_t limit) {
  const TGIFItem& item = *frame.Encoding();
  DecodedFrame out;
  out.depth = BmpDepthFor(item.ColorDepth);
  out.width = std::max<int32_t>(item.ImageSize.width, 0);
  out.height = std::max<int32_t>(item.ImageSize.height, 0);
  out.stride = DibStride(uint64_t(out.width), out.depth);
  if (int64_t(out.width) * out.height > kMaxFramePixels ||
      held + out.stride * uint64_t(out.height) > limit) {
    RaiseTooLarge(frame);
  }
  TableToBmpPalette(item.Colors, out.palette);
  return out;
}

// Decodes the frame's code stream into rows (layout.Bytes() of them, any
// contents: the decoder writes every byte); sets layout.damaged.
void DecodeRows(const TGIFFrame& frame, DecodedFrame& layout, uint8_t* rows) {
  const TGIFItem& item = *frame.Encoding();
  // A frame without a code stream decodes as an empty one: the decoder finds
  // no code size byte and raises the stream read error.
  TMemoryStream no_data;
  TMemoryStream& code = item.CodeStream ? *item.CodeStream : no_data;
  code.Rewind();
  DecodeLzw(code, layout.width, layout.height, layout.depth, frame.Interlace(), frame.OwnerImage(),
            layout.damaged, rows, IndexMaskDepth(code, item.ColorDepth));
}

DecodedFrame DecodeFrame(const TGIFFrame& frame, uint64_t held, uint64_t limit) {
  DecodedFrame out = FrameLayout(frame, held, limit);
  // Not cleared: the decoder writes every byte, and the bitmap takes the
  // block over as it is.
  out.pixels = PageBlock(out.Bytes());
  DecodeRows(frame, out, out.pixels.Data());
  return out;
}

void Put16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

}  // namespace

void TGIFFrame::DecodeToBmp(TMemoryStream& target) {
  BmpDepthFor(encoding_->ColorDepth);  // no colour table: fail before touching the target
  target.Clear();
  // The image goes to the caller's stream, not into the document: only the
  // limit of one picture applies.
  DecodedFrame frame = DecodeFrame(*this, 0, kMaxDecodedBytes);
  if (frame.damaged) damaged_ = true;

  // 2^28 pixels at 8 bits with row padding stay far below 4 GiB, so every
  // size field fits its 32 bits.
  const uint32_t palette_bytes = 4 * frame.PaletteEntries();
  const uint32_t image_bytes = uint32_t(frame.pixels.Size());
  const uint32_t pixel_offset = kBmpFileHeaderBytes + kBmpInfoHeaderBytes + palette_bytes;
  uint8_t headers[kBmpFileHeaderBytes + kBmpInfoHeaderBytes] = {};
  uint8_t* file = headers;
  file[0] = 'B';
  file[1] = 'M';
  Put32(file + 2, pixel_offset + image_bytes);  // file size
  Put32(file + 10, pixel_offset);               // offset of the pixel rows; reserved words 0
  uint8_t* info = headers + kBmpFileHeaderBytes;
  Put32(info + 0, kBmpInfoHeaderBytes);
  Put32(info + 4, uint32_t(frame.width));
  Put32(info + 8, uint32_t(frame.height));  // positive: rows stored bottom-up
  Put16(info + 12, 1);                      // planes
  Put16(info + 14, uint32_t(frame.depth));  // bits per pixel
  Put32(info + 16, 0);                      // no compression
  Put32(info + 20, image_bytes);
  // Resolution, colours used and colours important stay 0.

  target.Reserve(pixel_offset + size_t(image_bytes));
  target.Write(headers, sizeof headers);
  target.Write(frame.palette.data(), palette_bytes);
  target.Write(frame.pixels.Data(), frame.pixels.Size());
  target.Rewind();
}

void TGIFFrame::DecodePixels(FramePixels& pixels) {
  pixels.width = pixels.height = 0;
  pixels.stride = 0;
  if (!HasCodeStream()) return;
  // The rows are the caller's, not the document's: only the limit of one
  // picture applies.
  DecodedFrame layout = FrameLayout(*this, 0, kMaxDecodedBytes);
  pixels.rows.Reserve(layout.Bytes());
  pixels.depth = layout.depth;
  DecodeRows(*this, layout, pixels.rows.Data());
  if (layout.damaged) damaged_ = true;
  pixels.width = layout.width;
  pixels.height = layout.height;
  pixels.stride = size_t(layout.stride);
}

void TGIFFrame::DecodeIntoBitmap(TBitmap& bitmap) {
  DecodedFrame frame = DecodeFrame(*this, owner_->DecodedBytes() - BitmapBytes(), owner_->DecodedBytesLimit());
  if (frame.damaged) damaged_ = true;
  // A frame without a pixel (0 wide or high) has no picture to show: the
  // bitmap stays empty.
  if (frame.width == 0 || frame.height == 0) return;
  TPalette palette(frame.palette.begin(), frame.palette.begin() + frame.PaletteEntries());
  bitmap.AdoptPixels(frame.width, frame.height, frame.depth, std::move(palette),
                     std::move(frame.pixels));
  // What a bitmap loaded from a BMP image has.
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
