// LZW compression of an indexed image into GIF image data.
#pragma once

#include <cstdint>

#include "platform/indexed_image.h"
#include "platform/progress.h"
#include "platform/stream.h"

namespace fw {

// Appends GIF image data (code size byte, data sub-blocks, terminator) for the rows of the
// indexed image (1, 4 or 8 bits per pixel, bottom-up, image.stride bytes apart).
//
// The minimum code size byte is 2 for 1-bit pictures and the bit count otherwise. With
// interlaced true the rows are taken in the four-pass GIF order (0, 8, 16, ...; 4, 12, ...;
// 2, 6, ...; 1, 3, ...). Padding bits and bytes at the end of each row are never read.
//
// Progress (progress may be null): psStarting 0 %, psRunning after every row with the share of
// rows done (only while WantsProgress() is true), then psEnding: 100 % and an empty message on
// success, 0 % and the error's message when an error leaves the encoder. Every error, EAbort from
// the sink included, passes on; the bytes already appended stay in the destination.
//
// The destination's capacity is grown once up front to the largest size the data can reach
// (capped at 64 MiB), so that it does not grow piecemeal; its size grows only by the bytes
// written.
//
// Raises EInvalidGraphicOperation "GIF image encoding error" for an image the encoder cannot
// take (bits other than 1, 4 or 8, width or height not positive, a stride shorter than a row,
// rows that the image's memory does not hold), before anything is written.
void CompressPixels(TMemoryStream& destination, const IndexedImage& image, bool interlaced,
                    ProgressSink* progress);
// The same for an 8-bit image whose indices all lie below 2^min_code_size (2..8), written with
// that minimum code size: a colour table of 4, 8, 16, ... entries gets codes no wider than it
// needs. An index at or past 2^min_code_size gives a code stream no decoder reads back; the
// caller keeps to the range. min_code_size 0 is the overload above.
void CompressPixels(TMemoryStream& destination, const IndexedImage& image, bool interlaced,
                    ProgressSink* progress, int min_code_size);

}  // namespace fw
