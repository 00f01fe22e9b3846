// Facts of the GIF file format that the reader, the writer and the LZW
// encoder share: block introducers, descriptor flags, sub-block sizes, the
// limits of the 16-bit size fields, and the writer's messages.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fw {

// The byte that starts each block after the logical screen.
inline constexpr uint8_t kExtensionIntroducer = 0x21;
inline constexpr uint8_t kImageSeparator = 0x2C;
inline constexpr uint8_t kTrailer = 0x3B;

// Logical screen and image descriptor: bit 7 says a colour table follows,
// bits 0..2 hold its depth - 1; bit 6 of an image descriptor says its rows
// are interlaced.
inline constexpr uint8_t kTableFlag = 0x80;
inline constexpr uint8_t kTableDepthMask = 0x07;
inline constexpr uint8_t kInterlaceFlag = 0x40;

// A data sub-block holds at most 255 bytes after its size byte.
inline constexpr size_t kMaxSubBlock = 255;

// Width and height of a picture are 16-bit fields.
inline constexpr int64_t kMaxGifSide = 0xFFFF;

// What the writer raises for a document or frame without a picture, and for
// an image the encoder cannot take.
inline constexpr const char* kNoGifData = "No GIF Data to write";
inline constexpr const char* kEncodingError = "GIF image encoding error";

}  // namespace fw
