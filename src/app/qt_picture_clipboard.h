// PictureClipboard on the system clipboard (QClipboard): pictures go over as
// a QImage through the TBitmap <-> QImage bridge, so a picture with a palette
// travels as an indexed image with its colour table.
#pragma once

#include "app/picture_clipboard.h"

namespace fw {

class QtPictureClipboard : public PictureClipboard {
 public:
  void PutPicture(TBitmap& picture) override;
  void GetPicture(TBitmap& picture) override;
};

}  // namespace fw
