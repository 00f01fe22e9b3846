// GIF LZW decoder: turns a frame's code stream into packed DIB pixel rows.
#pragma once

#include <cstdint>

#include "platform/progress.h"
#include "platform/stream.h"

namespace fw {

// Decodes a GIF code stream (code size byte, data sub-blocks, terminator) positioned at its code
// size byte into bottom-up DIB rows of 1, 4 or 8 bits per pixel (row y at buffer + (height-1-y)*stride,
// stride = ((width*depth+31)/32)*4). The buffer holds stride*height bytes and need not be cleared first:
// the decoder writes every byte of it, giving index 0 to pixels never reached and 0 to the padding
// at the end of each row (also when it raises).
//
// - damaged is set to false first, then to true when the stream is broken in a way that is
//   tolerated: a code size byte outside 2..9 (clamped; decoding stops at the first code that is
//   not a clear code), a cycle in the string table, or data that runs out before every row is
//   written. Pixels never reached keep index 0.
// - Codes below the clear code are single pixel values and take exactly one pixel each, also when
//   the code size is larger than the colour table's depth; a value the rows cannot hold (beyond
//   2^depth - 1) is stored as index 0. color_depth (1..8) gives the mask 2^color_depth - 1 applied
//   to a code at or above the clear code that corrupt data puts where a single index must be.
// - A data sub-block shorter than its size byte raises EReadError ("Stream read error"), and so
//   does a stream that holds no code size byte.
// - progress (may be null) gets: starting 0% before the code size byte; running after every code
//   with position*100/size of the code stream; ending 100% "" on success, or 0% with the message
//   of an error that passes through. Running reports are skipped when the sink does not want them.
// - depth must be 1, 4 or 8; any other value raises EInvalidGraphicOperation
//   ("Wrong number of colors; must be a power of 2") before anything is read.
// The stream is left positioned after the last byte the decoder consumed.
void DecodeLzw(TMemoryStream& code_stream, int32_t width, int32_t height, int depth, bool interlace,
               ProgressSink* progress, bool& damaged, uint8_t* buffer, uint8_t color_depth);

// The most pixels DecodeLzw can write from a code stream of `size` bytes at `stream` (code size
// byte, sub-blocks, terminator), whatever the frame's declared size: pixels past it are never
// reached and keep index 0. Every code takes at least code size + 1 bits (the code size as the
// decoder clamps it to 2..9, so at least 3), and writes at most one string of the table: 4097
// indices, the most the decoder's walk of a string gives (a longer walk is a loop, written not at
// all). So a frame whose data is a few bytes can fill only a few thousand pixels, and the rest of
// its declared area is no work a reader has to do.
uint64_t MaxLzwPixels(const uint8_t* stream, size_t size);

}  // namespace fw
