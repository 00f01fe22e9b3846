// The clipboard as the picture commands use it: one picture in the
// platform's bitmap form, with its palette when it has one, or a PNG image
// that another program put there. The editor's Copy and Paste run against
// Qt's clipboard in the application and against an in-memory one in tests.
#pragma once

#include <memory>

#include "platform/bitmap.h"

namespace fw {

class PictureClipboard {
 public:
  virtual ~PictureClipboard() = default;

  // Empties the clipboard and puts a copy of `picture` on it.
  virtual void PutPicture(TBitmap& picture) = 0;
  // Reads the clipboard's picture into `picture` (replacing it). Raises
  // EInvalidGraphic "Unsupported clipboard format" when the clipboard holds
  // no picture (only text, or nothing), and the size refusal of
  // CheckPictureSize for a picture past the pixel limit or past
  // PictureBytesAllowed() (the document's budget while the editor pastes);
  // `picture` is then unchanged.
  // Returns the transparent colour a frame taking the picture gets: clNone,
  // except for a PNG image with transparent pixels (PictureFromRgba).
  virtual TColor GetPicture(TBitmap& picture) = 0;
};

// A clipboard that lives in the process only: PutPicture keeps a copy of the
// bitmap (pixel format, palette and transparency mark included).
class MemoryPictureClipboard : public PictureClipboard {
 public:
  void PutPicture(TBitmap& picture) override;
  TColor GetPicture(TBitmap& picture) override;

  bool HasPicture() const { return held_ != nullptr; }

 private:
  std::unique_ptr<TBitmap> held_;
};

}  // namespace fw
