// Writing a document as a GIF data stream: the writer's side of the model,
// with the encoding of frames that hold only a bitmap.
//
// The writer's library (framewell_gif_write) holds these, the LZW encoder
// and, through colour reduction, the reducers. Linking it installs its entry
// in the model (SetGifWriter), which is how TGIFImage's SaveToStream and
// SaveToClipboardFormat reach it.
#pragma once

#include "gif/gif_image.h"
#include "platform/indexed_image.h"
#include "platform/stream.h"
#include "platform/strings.h"

namespace fw {

// The GIF data stream of the document at the destination's position,
// preceded by its length (32 bits, little-endian) with `with_length`. The
// stream is assembled in memory and reaches the destination in one piece.
// Raises "No GIF Data to write" without frames.
void WriteGif(TGIFImage& document, TMemoryStream& destination, bool with_length);
// WriteGif with the length: what the clipboard and form storage hold.
void WriteGifData(TGIFImage& document, TMemoryStream& destination);

// Each string as one data sub-block (at most 255 bytes, empty ones
// skipped), then the block terminator.
void WriteTextSubBlocks(TMemoryStream& destination, const TStringList& lines);

// Encodes every frame without a (non-empty) code stream and runs
// SyncControlBlock on every frame.
void PrepareFrames(TGIFImage& document);

// Encodes the frame from FrameBitmap (reduced to 8 bits when it has more).
void EncodeFrameBitmap(TGIFFrame& frame);
// Encodes the frame from an indexed image: the colour table becomes 2^bits
// entries (the palette's, black past its end), the image data the image's
// LZW code stream, the size the image's; the first frame encoded into a
// document without a global table gives it that table, later ones keep
// theirs as a local table; the logical screen grows to take the frame.
// Raises "GIF image encoding error" for an image of other than 1, 4 or 8
// bits or without pixels, and kPictureTooLargeForGif past 65535 on a side,
// before the frame changes. A cancelled encoding (EAbort) resets the frame;
// any other failure leaves it without a code stream.
void EncodeFrame(TGIFFrame& frame, const IndexedImage& image);

}  // namespace fw
