#include "app/qt/qt_bitmap.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace fw {

namespace {

QRgb QuadToRgb(const TRGBQuad& q) { return qRgb(q.red, q.green, q.blue); }

}  // namespace

QImage ToQImage(const TBitmap& bitmap) {
  TBitmap& bm = const_cast<TBitmap&>(bitmap);  // the size getters are not const
  const int w = bm.Width();
  const int h = bm.Height();
  if (w <= 0 || h <= 0) return QImage();
  const int bits = bitmap.BitsPerPixel();

  if (bits <= 8) {
    QImage image(w, h, QImage::Format_Indexed8);
    if (image.isNull()) return image;
    const TPalette palette = bm.GetPalette();
    const int entries = 1 << bits;
    QList<QRgb> table(entries, qRgb(0, 0, 0));
    for (int i = 0; i < entries && i < int(palette.size()); ++i) table[i] = QuadToRgb(palette[i]);
    image.setColorTable(table);
    for (int y = 0; y < h; ++y) {
      const uint8_t* src = bitmap.ScanLine(y);
      uchar* dst = image.scanLine(y);
      switch (bits) {
        case 1:
          for (int x = 0; x < w; ++x) dst[x] = (src[x >> 3] >> (7 - (x & 7))) & 1;
          break;
        case 4:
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
    for (int y = 0; y < h; ++y) std::memcpy(image.scanLine(y), bitmap.ScanLine(y), size_t(w) * 3);
    return image;
  }

  QImage image(w, h, QImage::Format_RGB32);
  if (image.isNull()) return image;
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = bitmap.ScanLine(y);
    QRgb* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < w; ++x) dst[x] = qRgb(src[4 * x + 2], src[4 * x + 1], src[4 * x]);
  }
  return image;
}

QImage ToDisplayImage(TBitmap& bitmap) {
  QImage image = ToQImage(bitmap);
  if (image.isNull() || !bitmap.Transparent()) return image;
  const TColor key = ColorToRGB(bitmap.TransparentColor());
  if (key == clNone) return image;
  const QRgb key_rgb = qRgb(GetRValue(key), GetGValue(key), GetBValue(key));
  image = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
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

  QImage image = source;
  int bits;
  switch (source.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
      image = source.convertToFormat(QImage::Format_Mono);
      bits = 1;
      break;
    case QImage::Format_Indexed8:
      bits = 8;
      break;
    case QImage::Format_BGR888:
    case QImage::Format_RGB888:
      image = source.convertToFormat(QImage::Format_BGR888);
      bits = 24;
      break;
    default:
      image = source.convertToFormat(QImage::Format_ARGB32);
      bits = 32;
      break;
  }

  TPalette palette;
  if (bits <= 8) {
    const QList<QRgb> table = image.colorTable();
    const size_t entries = size_t(1) << bits;
    palette.resize(std::min(entries, size_t(table.size())));
    for (size_t i = 0; i < palette.size(); ++i) {
      palette[i] = TRGBQuad{uint8_t(qBlue(table[i])), uint8_t(qGreen(table[i])), uint8_t(qRed(table[i])), 0};
    }
  }

  const size_t stride = size_t(DibStride(uint64_t(w), bits));
  std::vector<uint8_t> pixels(stride * size_t(h), 0);
  for (int y = 0; y < h; ++y) {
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
  bitmap.AdoptPixels(w, h, bits, std::move(palette), std::move(pixels));
}

QColor ToQColor(TColor color) {
  const TColor rgb = ColorToRGB(color);
  return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

TColor FromQColor(const QColor& color) { return RGB(uint8_t(color.red()), uint8_t(color.green()), uint8_t(color.blue())); }

}  // namespace fw
