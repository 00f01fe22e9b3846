#include "color/methods.h"
#include "platform/errors.h"

namespace fw {

namespace {
// Bytes in one row of a DIB, padded to a multiple of 4.
uint64_t RowBytes(uint64_t width, int bits) { return ((width * bits + 31) / 32) * 4; }
}  // namespace

ReductionRows CheckReductionRows(const BitmapInfoHeader& info, size_t src_size, size_t dst_size) {
  if (info.biBitCount != 24 || info.biWidth < 0 || info.biHeight < 0) {
    throw EInvalidGraphic(kBitmapInvalid);
  }
  ReductionRows rows;
  rows.width = uint32_t(info.biWidth);
  rows.height = uint32_t(info.biHeight);
  // Both strides fit easily in 64 bits (width < 2^31); the products with the
  // height as well, so the comparisons below cannot wrap.
  const uint64_t src_stride = RowBytes(rows.width, 24);
  const uint64_t dst_stride = RowBytes(rows.width, 8);
  if (src_stride * rows.height > src_size || dst_stride * rows.height > dst_size) {
    throw EInvalidGraphic(kBitmapInvalid);
  }
  rows.src_stride = size_t(src_stride);
  rows.dst_stride = size_t(dst_stride);
  return rows;
}

}  // namespace fw
