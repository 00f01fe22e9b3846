// Reading GIF data streams into a document: the reader's side of the model.
//
// The reader's library (framewell_gif_read) holds these and the GIF input;
// it links the model with its LZW decoder and nothing of the writer, the LZW
// encoder or colour reduction. Linking it installs its entry in the model
// (SetGifReader), which is how TGIFImage's LoadFromStream, LoadFromFile and
// LoadFromClipboardFormat reach it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "gif/gif_image.h"
#include "platform/stream.h"

namespace fw {

// The reader proper: `count` bytes of `stream` (from its position) become the
// document; the stream is left after them. Frame 0 is decoded while reading
// when decode_first is set.
void ReadGifStream(TGIFImage& document, int64_t count, TMemoryStream& stream, bool decode_first);

// The file's snapshot (see files.h) read as ReadGifStream reads it, its
// frames sharing its bytes. The header is read first: a file that does not
// start as a GIF fails as ReadGifStream fails on it, without the rest being
// read. Frame 0 is decoded while reading only when decode_first is set
// (callers that decode every frame their own way leave it encoded).
void ReadGifFile(TGIFImage& document, const std::string& path, bool decode_first);

// A 32-bit little-endian length, then that many bytes of GIF data stream.
void ReadGifData(TGIFImage& document, TMemoryStream& stream);

// What ReadGifFile(path, false) reads, read in pieces through one buffer of
// `buffer_bytes` (grown for a frame's image data that does not fit) instead
// of a snapshot of the whole file, for a caller that looks at each frame
// once: every frame, as soon as it is read and in the document, goes to
// `each_frame`, and loses its code stream when that returns. The document
// ends as ReadGifFile leaves it but for those code streams, and fails the
// same way (the frames given so far have been given).
inline constexpr size_t kFrameReadBufferBytes = size_t(64) << 10;
void ReadGifFileFrames(TGIFImage& document, const std::string& path,
                       const std::function<void(TGIFFrame&)>& each_frame,
                       size_t buffer_bytes = kFrameReadBufferBytes);

}  // namespace fw
