// The writer's steps: a friend of the model's classes, so that the writer
// (gif_writer.cpp) and the frame encoding (frame_encode.cpp) can fill a
// document and its frames field by field. Internal to the writer's library.
#pragma once

#include "gif/gif_image.h"
#include "gif/gif_optimize.h"
#include "platform/indexed_image.h"
#include "platform/stream.h"

namespace fw {

struct GifSaveOptions;
class SharedQualityPalette;

class GifWriter {
 public:
  static void Write(TGIFImage& doc, TMemoryStream& destination, bool with_length);
  // The design's file, the frames' bitmaps encoded on `threads` threads.
  static void Write(TGIFImage& doc, TMemoryStream& destination, bool with_length, int threads);
  // The save with options (gif_save.cpp).
  static void WriteWithOptions(TGIFImage& doc, TMemoryStream& destination, bool with_length,
                               const GifSaveOptions& options);
  static void PrepareFrames(TGIFImage& doc);
  // PrepareFrames with the frames' bitmaps reduced and encoded on `threads`
  // threads (0: one per core); the document ends up the same.
  static void PrepareFrames(TGIFImage& doc, int threads);
  static void EncodeBitmap(TGIFFrame& frame);
  static void Encode(TGIFFrame& frame, const IndexedImage& image);

  // The frame's bitmap as the design's encoding reduces it (the histogram
  // method, grey for a grey-reduced frame, indexed bitmaps as they are).
  static IndexedImage ReduceFrameBitmap(TGIFFrame& frame, int32_t& key_index, bool& gray);
  // Raises what Encode raises for an image it cannot take.
  static void CheckEncodable(const IndexedImage& image);
  // Encode's last step: table depth, global table, image size, screen size.
  static void FinishEncoding(TGIFFrame& frame, int32_t width, int32_t height);

  // Any document, built field by field (the save with options).
  static TGIFImage& Doc(TGIFFrame& frame) { return *frame.owner_; }

 private:
  // The stream of a document whose frames are all encoded; fit_screen
  // recomputes the logical screen from the frames first (the design's save).
  static void WriteStream(TGIFImage& doc, TMemoryStream& destination, bool with_length, bool fit_screen,
                          int threads);
  static void WriteFileBody(TGIFImage& doc, TMemoryStream& out, bool fit_screen);
  struct EncodedPlan;
  static SourceFrame MakeSource(TGIFFrame& frame, const GifSaveOptions& options, const SharedQualityPalette* shared);
  static EncodedPlan EncodePlan(const FramePlan& plan);
  static void PlanWhole(TGIFFrame& frame, SourceFrame& source, const ColorTable& global, bool sized,
                        FramePlan& plan);

  struct EncodedBitmap;
  static EncodedBitmap ReduceAndCompress(TGIFFrame& frame, bool wants_progress);
  static void ApplyEncodedBitmap(TGIFFrame& frame, EncodedBitmap& encoded);
};

}  // namespace fw
