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
  // Refused from its size, as every picture read is, before it is copied.
  CheckPictureSize(uint64_t(held_->Width()), uint64_t(held_->Height()), held_->BitsPerPixel());
  picture.Assign(held_.get());
  return clNone;
}

}  // namespace fw
