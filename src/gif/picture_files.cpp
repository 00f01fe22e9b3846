#include "gif/picture_files.h"

#include "platform/errors.h"
#include "platform/icon.h"
#include "platform/jpeg.h"

namespace fw {

std::string LowerExtension(const std::string& file_name) {
  const size_t dot = file_name.rfind('.');
  if (dot == std::string::npos) return {};
  // "/" is the path delimiter here; "\" and ":" keep their meaning for names
  // that come from elsewhere.
  const size_t delimiter = file_name.find_last_of("\\:/");
  if (delimiter != std::string::npos && delimiter > dot) return {};
  std::string ext = file_name.substr(dot);
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return ext;
}

void LoadPictureFile(const std::string& path, TBitmap& picture) {
  const std::string ext = LowerExtension(path);
  // Read into a bitmap of its own first, so a failure leaves `picture` as it was.
  TBitmap work;
  if (ext == ".jpg" || ext == ".jpeg") {
    ReadJpegFile(path, work);
  } else if (ext == ".gif") {
    // A document of its own; its first frame is the active one after reading
    // and gives the picture, with the transparency mark of its key colour.
    TGIFImage document;
    document.LoadFromFile(path);
    work.Assign(&document);
  } else if (ext == ".ico") {
    // A bitmap cannot take an icon directly: the icon is drawn onto one of
    // its size, its transparent pixels leaving the bitmap's white.
    TIcon icon;
    icon.LoadFromFile(path);
    work.SetSize(icon.Width(), icon.Height());
    work.Canvas().Draw(0, 0, icon);
  } else if (ext == ".bmp") {
    work.LoadFromFile(path);
  } else {
    throw EInvalidGraphic(Format(kUnknownPictureExtension, ext.c_str()));
  }
  picture.Assign(&work);
}

void LoadPictureIntoFrame(const std::string& path, TGIFFrame& frame) {
  TBitmap work;
  LoadPictureFile(path, work);
  frame.ReplacePicture(work);
}

const char* PictureFileSuffix(PictureFileKind kind) {
  switch (kind) {
    case PictureFileKind::Gif: return ".gif";
    case PictureFileKind::Jpeg: return ".jpg";
    case PictureFileKind::Bmp: return ".bmp";
  }
  return "";
}

void SavePictureFile(TBitmap& picture, const std::string& path, PictureFileKind kind,
                     int jpeg_quality) {
  switch (kind) {
    case PictureFileKind::Gif: {
      TGIFImage document;
      document.Assign(&picture);
      document.SaveToFile(path);
      return;
    }
    case PictureFileKind::Jpeg:
      WriteJpegFile(path, picture, jpeg_quality);
      return;
    case PictureFileKind::Bmp:
      // An empty bitmap has no BMP image; a file of no bytes is no picture.
      if (picture.Empty()) throw EInvalidGraphic(kBitmapInvalid);
      picture.SaveToFile(path);
      return;
  }
}

}  // namespace fw
