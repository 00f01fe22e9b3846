/*
 * Ties four file extensions to factories that build a new default-constructed picture on each
 * call, so registering creates no picture; both JPEG spellings lead to the same class.
 */
#include "platform/picture_formats.h"

#include <memory>

#include "platform/bitmap.h"
#include "platform/graphics.h"
#include "platform/icon.h"
#include "platform/jpeg.h"

namespace fw {

void RegisterPlatformPictureFormats() {
  RegisterFileFormat("bmp", "Bitmaps", [] { return std::make_unique<TBitmap>(); });
  RegisterFileFormat("jpg", "JPEG Image File", [] { return std::make_unique<TJPEGImage>(); });
  RegisterFileFormat("jpeg", "JPEG Image File", [] { return std::make_unique<TJPEGImage>(); });
  RegisterFileFormat("ico", "Icons", [] { return std::make_unique<TIcon>(); });
}

}  // namespace fw
