#include "app/editor/picture_clipboard.h"

#include "platform/errors.h"

namespace fw {

void MemoryPictureClipboard::PutPicture(TBitmap& picture) {
  auto copy = std::make_unique<TBitmap>();
  copy->Assign(&picture);
  held_ = std::move(copy);
}

TColor MemoryPictureClipboard::GetPicture(TBitmap& picture) {
  if (!held_) throw EInvalidGraphic(kUnsupportedClipboardFormat);
  picture.Assign(held_.get());
  return clNone;
}

}  // namespace fw
