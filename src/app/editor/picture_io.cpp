/*
 * Sorts picture files by extension and turns a save dialog's choice into a file kind and a name,
 * without touching the disk or keeping any state.
 */
#include "app/editor/picture_io.h"

#include <cstring>

namespace fw {

bool IsLoadablePictureExtension(const std::string& ext) {
  return ext == ".bmp" || ext == ".jpg" || ext == ".jpeg" || ext == ".gif" || ext == ".ico" ||
         ext == ".png";
}

PictureFileKind PictureKindOfFilterEntry(int filter_index) {
  switch (filter_index) {
    case 2: return PictureFileKind::Jpeg;
    case 3: return PictureFileKind::Bmp;
    case 4: return PictureFileKind::Png;
    default: return PictureFileKind::Gif;
  }
}

std::string PictureSaveName(const std::string& chosen, PictureFileKind kind) {
  const char* suffix = PictureFileSuffix(kind);
  const size_t n = std::strlen(suffix);
  // A name shorter than the suffix cannot end in it, and this test keeps the unsigned subtraction
  // below from wrapping.
  if (chosen.size() >= n) {
    bool same = true;
    for (size_t i = 0; i < n && same; ++i) {
      char c = chosen[chosen.size() - n + i];
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
      same = c == suffix[i];
    }
    if (same) return chosen;
  }
  return chosen + suffix;
}

}  // namespace fw
