// A decoded frame as plain colour indices, and their checksum: what tools
// and tests compare against other decoders' output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gif/gif_image.h"
#include "platform/bitmap.h"
#include "platform/indexed_image.h"

namespace fw {

// The palette indices of a 1-, 4- or 8-bit bitmap, one byte per pixel, rows
// from top to bottom. Empty for an empty bitmap and for true-colour formats,
// which hold no indices.
std::vector<uint8_t> BitmapIndices(TBitmap& bitmap);

// CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320, as zlib and PNG
// compute it). Pass the previous result as `crc` to continue a checksum.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0);
inline uint32_t Crc32(const std::vector<uint8_t>& bytes) { return Crc32(bytes.data(), bytes.size()); }

// Crc32 of the indices, as BitmapIndices gives them for the same bitmap,
// without making them: 8-bit rows are checksummed where they lie, 1- and
// 4-bit rows through one unpacked row.
uint32_t IndicesCrc32(const IndexedImage& image);

}  // namespace fw
