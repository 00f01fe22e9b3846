// The picture files the platform reads by extension.
#pragma once

namespace fw {

// Registers "bmp" (TBitmap, "Bitmaps"), "jpg" and "jpeg" (TJPEGImage,
// "JPEG Image File") and "ico" (TIcon, "Icons") with the file-format
// registry. Called once by the application at start-up; calling it again
// replaces the same entries.
void RegisterPlatformPictureFormats();

}  // namespace fw
