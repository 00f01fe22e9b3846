// The writer's steps: a friend of the model's classes, so that the writer
// (gif_writer.cpp) and the frame encoding (frame_encode.cpp) can fill a
// document and its frames field by field. Internal to the writer's library.
#pragma once

#include "gif/gif_image.h"
#include "platform/indexed_image.h"
#include "platform/stream.h"

namespace fw {

class GifWriter {
 public:
  static void Write(TGIFImage& doc, TMemoryStream& destination, bool with_length);
  static void PrepareFrames(TGIFImage& doc);
  static void EncodeBitmap(TGIFFrame& frame);
  static void Encode(TGIFFrame& frame, const IndexedImage& image);
};

}  // namespace fw
