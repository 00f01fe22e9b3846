// The hand-over of pixels between colour reduction, frame encoding and frame
// decoding: an indexed picture of 1, 4 or 8 bits per pixel with its palette.
//
// The rows are stored as a device-independent bitmap stores them (bottom-up,
// each padded to a multiple of 4 bytes) in page memory, so that a TBitmap can
// adopt decoded rows without a copy. BMP files are made from it only at the
// edges (picture files, the reduce command), by bmp_file.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/graphics.h"
#include "platform/page_memory.h"

namespace fw {

struct IndexedImage {
  int32_t width = 0;
  int32_t height = 0;
  int bits = 8;        // 1, 4 or 8
  size_t stride = 0;   // bytes per row: ((width * bits + 31) / 32) * 4
  PageBlock rows;      // at least stride * height bytes, bottom row first
  // Up to 2^bits entries; indices past its end have no colour of their own
  // (a BMP file of the image gives them zero entries).
  TPalette palette;
  // The palette entries the picture needs, when the maker of the image knows
  // it (a reduction to fewer than 256 colours); 0 for all. A BMP file of the
  // image records it as its count of important colours.
  uint32_t important_colors = 0;

  // Row y counted from the top.
  uint8_t* Row(int32_t y) { return rows.Data() + size_t(height - 1 - y) * stride; }
  const uint8_t* Row(int32_t y) const { return rows.Data() + size_t(height - 1 - y) * stride; }
  // Row y in memory order (bottom row first).
  uint8_t* StoredRow(int32_t y) { return rows.Data() + size_t(y) * stride; }
  const uint8_t* StoredRow(int32_t y) const { return rows.Data() + size_t(y) * stride; }
  size_t Bytes() const { return stride * size_t(height); }

  // Sets the geometry and makes room for the rows (the block is reused when
  // large enough; its contents are unspecified). `bits` must be 1, 4 or 8
  // and the size one that PictureFits allows.
  void Reset(int32_t width, int32_t height, int bits);
};

}  // namespace fw
