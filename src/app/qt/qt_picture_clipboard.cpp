#include "app/qt/qt_picture_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include "app/editor/error_text.h"
#include "app/qt/qt_bitmap.h"
#include "gif/picture_files.h"
#include "platform/errors.h"
#include "platform/png.h"

namespace fw {

namespace {

constexpr const char* kPngMimeType = "image/png";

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

TColor QtPictureClipboard::GetPicture(TBitmap& picture) {
  QClipboard& clipboard = SystemClipboard();
  const QMimeData* data = clipboard.mimeData();
  if (!data) throw EInvalidGraphic(kUnsupportedClipboardFormat);
  if (data->hasFormat(QString::fromLatin1(kPngMimeType))) {
    const QByteArray bytes = data->data(QString::fromLatin1(kPngMimeType));
    RgbaPicture rgba;
    bool decoded = true;
    try {
      DecodePng(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()), rgba);
    } catch (const EInvalidGraphic& e) {
      // A picture refused for its size is refused in every form.
      if (IsPictureSizeRefusal(e.Message())) throw;
      // PNG data that does not decode: the picture forms Qt knows may still give one.
      decoded = false;
    }
    if (decoded) {
      TBitmap read;
      const TColor key = PictureFromRgba(rgba, read);
      // The decoded pixels go before the bitmap is handed over, which moves
      // rather than copies.
      rgba = RgbaPicture();
      picture.Assign(std::move(read));
      return key;
    }
  }
  if (!data->hasImage()) throw EInvalidGraphic(kUnsupportedClipboardFormat);
  const QImage image = clipboard.image();
  // Data that claims to be a picture but does not decode is no picture either.
  if (image.isNull()) throw EInvalidGraphic(kUnsupportedClipboardFormat);
  TBitmap read;
  FromQImage(image, read);
  picture.Assign(std::move(read));
  return clNone;
}

}  // namespace fw
