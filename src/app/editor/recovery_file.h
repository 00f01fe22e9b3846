// The recovery file: a copy of a document with unsaved changes, written now
// and then while the editor runs, so that a run that ends abnormally loses
// at most the last few minutes of work. It lives in the user's data folder
// (XDG_DATA_HOME, else ~/.local/share), never beside the user's files, is
// readable by its owner only, and is named after the process that writes
// it, so that several editors running at once keep theirs apart and a file
// whose process is gone is known to be left over from a crash.
#pragma once

#include <string>
#include <vector>

#include "gif/gif_image.h"

namespace fw {

inline constexpr const char* kRestoreQuestion = "Восстановить несохранённый документ?";
// The recovery file that could not be read, %s its new name.
inline constexpr const char* kUnreadableRecoveryMessage =
    "Несохранённый документ не удалось прочитать. Файл сохранён как\n%s";

// $XDG_DATA_HOME/framewell, or $HOME/.local/share/framewell; empty when
// neither variable gives an absolute folder.
std::string RecoveryFolder();

class RecoveryFile {
 public:
  // The file of process `pid` in `folder`.
  RecoveryFile(std::string folder, long pid);

  const std::string& Path() const { return path_; }
  // Writes the document (a GIF file) in one step: the folder is made (0700)
  // when missing, the file is written whole under a temporary name (0600)
  // and renamed into place. Raises the writer's error or EFCreateError.
  void Write(TGIFImage& document);
  // Removes the file when there is one.
  void Remove();

  // Recovery files in `folder` whose process no longer runs, newest first.
  static std::vector<std::string> LeftOver(const std::string& folder);
  // Removes a left-over file the user chose not to restore.
  static void Discard(const std::string& path);
  // Gives a file that could not be read a name of its own (".unreadable"
  // appended) so that it is neither offered again nor lost; returns it.
  static std::string SetAside(const std::string& path);

 private:
  std::string folder_;
  std::string path_;
};

}  // namespace fw
