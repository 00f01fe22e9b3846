#include "app/editor/file_drop.h"

#include <exception>

#include "app/editor/command_guard.h"
#include "app/editor/picture_io.h"
#include "platform/errors.h"

namespace fw {

bool IsPictureFileName(const std::string& path) {
  return IsLoadablePictureExtension(LowerExtension(path));
}

FileDropPlan PlanFileDrop(const std::vector<std::string>& paths) {
  FileDropPlan plan;
  if (paths.size() == 1 && LowerExtension(paths.front()) == ".gif") {
    plan.open_gif = paths.front();
    return plan;
  }
  for (const std::string& path : paths) {
    (IsPictureFileName(path) ? plan.pictures : plan.refused).push_back(path);
  }
  return plan;
}

void OpenFiles(Editor& editor, UiServices& ui, const std::vector<std::string>& paths) {
  const FileDropPlan plan = PlanFileDrop(paths);
  if (!plan.open_gif.empty()) {
    RunCommand(ui, [&] { editor.OpenFile(plan.open_gif); });
    return;
  }
  for (const std::string& picture : plan.pictures) {
    RunCommand(ui, [&] { editor.AppendPictureFrame(picture); });
  }
  if (!plan.refused.empty()) {
    std::string names;
    for (const std::string& path : plan.refused) {
      if (!names.empty()) names += "\n";
      names += path;
    }
    ui.ShowMessage(Format(kRefusedFilesMessage, names.c_str()));
  }
}

}  // namespace fw
