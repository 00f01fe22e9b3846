/*
 * Copies pixels between TBitmap and QImage row by row, with the layout chosen from the bit depth.
 * Toward Qt, ToDisplayImage takes either the full copy of ToQImage or a nearest-pixel sample, then
 * clears the pixels of the transparent colour. The other way, FromQImage checks the size, converts
 * to one of four layouts and builds a bottom-up buffer that the bitmap takes over. Palettes and
 * 32-bit pixels are rebuilt channel by channel, while layouts that already agree are copied as
 * bytes.
 */
#include "app/qt/qt_bitmap.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace fw {

namespace {

QRgb QuadToRgb(const TRGBQuad& q) { return qRgb(q.red, q.green, q.blue); }

// The colour table of an indexed QImage for a bitmap of 1, 4 or 8 bits: its
// palette, entries it lacks black.
QList<QRgb> ColourTableOf(TBitmap& bitmap, int bits) {
  const TPalette palette = bitmap.GetPalette();
  const int entries = 1 << bits;
  // The table has an entry for each index the pixels can hold: a 4-bit bitmap with 10 palette
  // colours gets 16 entries, the last six black.
  QList<QRgb> table(entries, qRgb(0, 0, 0));
  for (int i = 0; i < entries && i < int(palette.size()); ++i) table[i] = QuadToRgb(palette[i]);
  return table;
}

}  // namespace

QImage ToQImage(const TBitmap& bitmap) {
  TBitmap& bm = const_cast<TBitmap&>(bitmap);  // the size getters are not const
  const int w = bm.Width();
  const int h = bm.Height();
  if (w <= 0 || h <= 0) return QImage();
  const int bits = bitmap.BitsPerPixel();

  if (bits <= 8) {
    QImage image(w, h, QImage::Format_Indexed8);
    // A QImage is null when its memory could not be had; the null image is passed on to the caller
    // before any row is written.
    if (image.isNull()) return image;
    image.setColorTable(ColourTableOf(bm, bits));
    for (int y = 0; y < h; ++y) {
      const uint8_t* src = bitmap.ScanLine(y);
      uchar* dst = image.scanLine(y);
      switch (bits) {
        case 1:
          // The leftmost pixel is the highest bit of its byte: x = 10 reads byte 1 and shifts it
          // right by 5.
          for (int x = 0; x < w; ++x) dst[x] = (src[x >> 3] >> (7 - (x & 7))) & 1;
          break;
        case 4:
          // Two pixels share a byte, the even one in the high half: x = 4 and x = 5 both read byte
          // 2, high half first.
          for (int x = 0; x < w; ++x) dst[x] = (x & 1) ? (src[x >> 1] & 0x0F) : (src[x >> 1] >> 4);
          break;
        default:
          std::memcpy(dst, src, size_t(w));
          break;
      }
    }
    return image;
  }

  if (bits == 24) {
    QImage image(w, h, QImage::Format_BGR888);
    if (image.isNull()) return image;
    // Format_BGR888 has the byte order of a 24-bit DIB, so rows copy unchanged. Only the w * 3
    // pixel bytes are taken, which keeps row padding out of it.
    for (int y = 0; y < h; ++y) std::memcpy(image.scanLine(y), bitmap.ScanLine(y), size_t(w) * 3);
    return image;
  }

  QImage image(w, h, QImage::Format_RGB32);
  if (image.isNull()) return image;
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = bitmap.ScanLine(y);
    QRgb* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
    // The source bytes run blue, green, red; qRgb puts them in Qt's order and sets alpha to 255.
    for (int x = 0; x < w; ++x) dst[x] = qRgb(src[4 * x + 2], src[4 * x + 1], src[4 * x]);
  }
  return image;
}

namespace {

// The bitmap sampled down to width x height, nearest pixel (the one under
// each destination pixel's centre), in the format ToQImage gives. Reads
// only the rows and pixels it takes, so no copy of the whole picture is made.
QImage SampledQImage(const TBitmap& bitmap, int width, int height) {
  TBitmap& bm = const_cast<TBitmap&>(bitmap);  // the size getters are not const
  const int w = bm.Width();
  const int h = bm.Height();
  const int bits = bitmap.BitsPerPixel();
  std::vector<int> columns(static_cast<size_t>(width));
  // The centre of destination pixel x, scaled to the source and rounded down. From 10 columns to 4
  // this picks 1, 3, 6 and 8. The result stays below w because 2 * x + 1 is less than 2 * width.
  // The columns are worked out once, as each row uses the same ones; the 64-bit product keeps
  // large pictures from overflowing.
  for (int x = 0; x < width; ++x) columns[size_t(x)] = int((int64_t(2 * x + 1) * w) / (int64_t(2) * width));
  const auto row_of = [&](int y) { return int((int64_t(2 * y + 1) * h) / (int64_t(2) * height)); };

  if (bits <= 8) {
    QImage image(width, height, QImage::Format_Indexed8);
    if (image.isNull()) return image;
    image.setColorTable(ColourTableOf(bm, bits));
    for (int y = 0; y < height; ++y) {
      const uint8_t* src = bitmap.ScanLine(row_of(y));
      uchar* dst = image.scanLine(y);
      for (int x = 0; x < width; ++x) {
        const int at = columns[size_t(x)];
        switch (bits) {
          case 1: dst[x] = (src[at >> 3] >> (7 - (at & 7))) & 1; break;
          case 4: dst[x] = (at & 1) ? (src[at >> 1] & 0x0F) : (src[at >> 1] >> 4); break;
          default: dst[x] = src[at]; break;
        }
      }
    }
    return image;
  }

  const int bytes = bits / 8;
  QImage image(width, height, bits == 24 ? QImage::Format_BGR888 : QImage::Format_RGB32);
  if (image.isNull()) return image;
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = bitmap.ScanLine(row_of(y));
    uchar* dst = image.scanLine(y);
    for (int x = 0; x < width; ++x) {
      // The column is a pixel number, so it is multiplied by the pixel's size: 3 bytes at 24 bits,
      // 4 at 32.
      const uint8_t* pixel = src + size_t(columns[size_t(x)]) * size_t(bytes);
      if (bits == 24) {
        std::memcpy(dst + 3 * x, pixel, 3);
      } else {
        reinterpret_cast<QRgb*>(dst)[x] = qRgb(pixel[2], pixel[1], pixel[0]);
      }
    }
  }
  return image;
}

}  // namespace

QImage ToDisplayImage(TBitmap& bitmap, int max_side) {
  const int w = bitmap.Width();
  const int h = bitmap.Height();
  QImage image;
  if (max_side > 0 && (w > max_side || h > max_side)) {
    // The longer side becomes max_side; the other keeps the proportions
    // (at least a pixel).
    const int width = w >= h ? max_side : std::max(1, int(int64_t(w) * max_side / h));
    // 4000 x 1000 with max_side 500 becomes 500 x 125. At 4000 x 3 the division gives 0, and max
    // lifts it to 1, since an image without rows would be null.
    const int height = w >= h ? std::max(1, int(int64_t(h) * max_side / w)) : max_side;
    image = SampledQImage(bitmap, width, height);
  } else {
    image = ToQImage(bitmap);
  }
  // The transparent colour is looked for after the sampling. That works because nearest-pixel
  // sampling takes colours over unmixed, so the key colour is still exact.
  if (image.isNull() || !bitmap.Transparent()) return image;
  const TColor key = ColorToRGB(bitmap.TransparentColor());
  if (key == clNone) return image;
  const QRgb key_rgb = qRgb(GetRValue(key), GetGValue(key), GetBValue(key));
  // Clearing single pixels needs an alpha value in each of them, which the formats made above do
  // not offer.
  image = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      // Alpha is masked out so that the colour alone decides; 0 is a fully clear pixel.
      if ((line[x] & 0x00FFFFFF) == (key_rgb & 0x00FFFFFF)) line[x] = 0;
    }
  }
  return image;
}

void FromQImage(const QImage& source, TBitmap& bitmap) {
  if (source.isNull()) {
    bitmap.Assign(nullptr);
    return;
  }
  const int w = source.width();
  const int h = source.height();

  int bits;
  switch (source.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB: bits = 1; break;
    case QImage::Format_Indexed8: bits = 8; break;
    case QImage::Format_BGR888:
    case QImage::Format_RGB888: bits = 24; break;
    default: bits = 32; break;
  }
  // Refused from its size, as a picture read from a file is, before a
  // conversion or the bitmap's rows take any memory.
  CheckPictureSize(uint64_t(w), uint64_t(h), bits);
  // This shares the pixels with the source instead of copying them, so an 8-bit image, which needs
  // no conversion, costs no extra memory.
  QImage image = source;
  switch (bits) {
    // The conversion also turns Format_MonoLSB round, so that the rows can later be copied byte
    // for byte.
    case 1: image = source.convertToFormat(QImage::Format_Mono); break;
    case 24: image = source.convertToFormat(QImage::Format_BGR888); break;
    case 32: image = source.convertToFormat(QImage::Format_ARGB32); break;
    default: break;
  }

  TPalette palette;
  if (bits <= 8) {
    const QList<QRgb> table = image.colorTable();
    const size_t entries = size_t(1) << bits;
    // A colour table shorter than the index range stays short, and a longer one is cut: 300
    // entries at 8 bits leave 256.
    palette.resize(std::min(entries, size_t(table.size())));
    for (size_t i = 0; i < palette.size(); ++i) {
      palette[i] = TRGBQuad{uint8_t(qBlue(table[i])), uint8_t(qGreen(table[i])), uint8_t(qRed(table[i])), 0};
    }
  }

  const size_t stride = size_t(DibStride(uint64_t(w), bits));
  // Zero-filled, so the padding at the end of each row has a fixed value; the copies below write
  // pixel bytes only.
  std::vector<uint8_t> pixels(stride * size_t(h), 0);
  for (int y = 0; y < h; ++y) {
    // With h = 3, image row 0 goes to buffer row 2 and image row 2 to buffer row 0.
    uint8_t* dst = pixels.data() + size_t(h - 1 - y) * stride;  // bottom-up
    const uchar* src = image.constScanLine(y);
    switch (bits) {
      case 1:
        std::memcpy(dst, src, size_t((w + 7) / 8));  // Format_Mono is MSB first, as a DIB
        break;
      case 8:
        std::memcpy(dst, src, size_t(w));
        break;
      case 24:
        std::memcpy(dst, src, size_t(w) * 3);
        break;
      default: {
        const QRgb* line = reinterpret_cast<const QRgb*>(src);
        for (int x = 0; x < w; ++x) {
          dst[4 * x] = uint8_t(qBlue(line[x]));
          dst[4 * x + 1] = uint8_t(qGreen(line[x]));
          dst[4 * x + 2] = uint8_t(qRed(line[x]));
          dst[4 * x + 3] = uint8_t(qAlpha(line[x]));
        }
        break;
      }
    }
  }
  // The bitmap is first touched here, so an exception from the steps above leaves its old picture
  // in place. The buffers are moved in, which avoids a second copy of the pixels.
  bitmap.AdoptPixels(w, h, bits, std::move(palette), std::move(pixels));
}

QColor ToQColor(TColor color) {
  const TColor rgb = ColorToRGB(color);
  return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

// The colour's alpha is dropped: RGB takes three channels.
TColor FromQColor(const QColor& color) { return RGB(uint8_t(color.red()), uint8_t(color.green()), uint8_t(color.blue())); }

}  // namespace fw
