// The bridge between the platform bitmap (TBitmap: 1/4/8 bits with a
// palette, 24 or 32 bits, rows stored bottom-up) and Qt's QImage.
#pragma once

#include <QColor>
#include <QImage>

#include "platform/bitmap.h"
#include "platform/color.h"

namespace fw {

// The bitmap as a QImage of the same size: 1/4/8 bits become Format_Indexed8
// with the bitmap's palette (an index beyond the palette shows black),
// 24 bits Format_BGR888, 32 bits Format_RGB32 (the fourth byte of a DIB
// pixel is not shown). An empty bitmap gives a null QImage.
QImage ToQImage(const TBitmap& bitmap);

// The picture as the screen shows it: ToQImage, except that a bitmap marked
// transparent gets Format_ARGB32 with the pixels of its transparent colour
// left clear. With max_side, a picture longer than that on a side is given
// sampled down (nearest pixel) to max_side on its longer side, keeping its
// proportions: a screen shows no more of it, and a picture of 13377 x 13377
// is not copied whole for the screen.
QImage ToDisplayImage(TBitmap& bitmap, int max_side = 0);

// The QImage into `bitmap` (replacing its pixels): Format_Mono/MonoLSB give
// 1 bit, Format_Indexed8 8 bits with its colour table, Format_BGR888 and
// Format_RGB888 24 bits, every other format 32 bits (alpha in the fourth
// byte, not premultiplied). A null image empties the bitmap. An image past
// the pixel limit or past PictureBytesAllowed() in that form raises the size
// refusal of CheckPictureSize, and the bitmap stays as it was.
void FromQImage(const QImage& image, TBitmap& bitmap);

// TColor (0x00BBGGRR; system colours through ColorToRGB) to QColor and back.
QColor ToQColor(TColor color);
TColor FromQColor(const QColor& color);

}  // namespace fw
