// Files handed to the editor from outside: dropped onto the main window or
// named on the command line. One GIF file is opened as Open opens it; picture
// files (and GIF files among several) become new frames, one each, in the
// order given; anything else is refused with a message and left alone.
#pragma once

#include <string>
#include <vector>

#include "app/editor/editor.h"
#include "app/editor/ui_services.h"

namespace fw {

// Files that are neither a GIF to open nor a picture; %s is the list of their
// names, one a line.
inline constexpr const char* kRefusedFilesMessage =
    "Эти файлы не добавлены: можно открыть GIF файл или добавить кадры из картинок "
    "BMP, JPEG, PNG, GIF и значков (*.bmp, *.jpg, *.jpeg, *.png, *.gif, *.ico).\n%s";
// The same text before the list, for the box that lists the names.
inline constexpr const char* kRefusedFilesText =
    "Эти файлы не добавлены: можно открыть GIF файл или добавить кадры из картинок "
    "BMP, JPEG, PNG, GIF и значков (*.bmp, *.jpg, *.jpeg, *.png, *.gif, *.ico).";
// Pictures among several that could not be read, listed as "name: reason".
inline constexpr const char* kUnreadPicturesText = "Эти картинки не прочитаны:";

struct FileDropPlan {
  std::string open_gif;               // the one GIF file to open, or empty
  std::vector<std::string> pictures;  // each becomes a frame, in this order
  std::vector<std::string> refused;   // neither; named in the message
  bool operator==(const FileDropPlan&) const = default;
};

// True for the picture files a frame can be made of, by their extension in
// any case of letters: ".bmp", ".jpg", ".jpeg", ".gif", ".ico", ".png".
bool IsPictureFileName(const std::string& path);

// Sorts the files: a single GIF file is opened; otherwise every picture file
// becomes a frame and the rest is refused.
FileDropPlan PlanFileDrop(const std::vector<std::string>& paths);

// Carries out the plan on the editor. A GIF is opened with OpenFile; each
// picture is appended with AppendPictureFrame, and one that cannot be read is
// reported in the error box while the others still come in; refused files are
// named in one message box. Nothing already in the Document is changed, except
// by the open of a GIF, which replaces the Document as Open does.
void OpenFiles(Editor& editor, UiServices& ui, const std::vector<std::string>& paths);

}  // namespace fw
