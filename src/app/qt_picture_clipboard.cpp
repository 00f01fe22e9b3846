#include "app/qt_picture_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include "app/qt_bitmap.h"
#include "platform/errors.h"

namespace fw {

namespace {

QClipboard& SystemClipboard() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) throw EInvalidGraphic(kUnsupportedClipboardFormat);
  return *clipboard;
}

}  // namespace

void QtPictureClipboard::PutPicture(TBitmap& picture) {
  const QImage image = ToQImage(picture);
  // setImage replaces whatever the clipboard held, in every format, so the
  // clipboard is emptied and holds this picture alone.
  SystemClipboard().setImage(image);
}

void QtPictureClipboard::GetPicture(TBitmap& picture) {
  QClipboard& clipboard = SystemClipboard();
  const QMimeData* data = clipboard.mimeData();
  if (!data || !data->hasImage()) throw EInvalidGraphic(kUnsupportedClipboardFormat);
  const QImage image = clipboard.image();
  // Data that claims to be a picture but does not decode is no picture either.
  if (image.isNull()) throw EInvalidGraphic(kUnsupportedClipboardFormat);
  TBitmap read;
  FromQImage(image, read);
  picture.Assign(&read);
}

}  // namespace fw
