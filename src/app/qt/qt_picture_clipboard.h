// PictureClipboard on the system clipboard (QClipboard): pictures go over as
// a QImage through the TBitmap <-> QImage bridge, so a picture with a palette
// travels as an indexed image with its colour table. PNG data ("image/png"),
// the form browsers, image editors and screenshot tools on this desktop
// offer, is read by the platform's PNG reader, so a clear background keeps
// its transparency as a file loaded from disk would.
#pragma once

#include "app/editor/picture_clipboard.h"

namespace fw {

class QtPictureClipboard : public PictureClipboard {
 public:
  void PutPicture(TBitmap& picture) override;
  TColor GetPicture(TBitmap& picture) override;
};

}  // namespace fw
