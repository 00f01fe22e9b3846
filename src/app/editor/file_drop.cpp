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
  // A picture that cannot be read is named with the reason; with several
  // such pictures, or with refused files beside it, all of them go into one
  // box that lists them instead of a box each.
  std::vector<std::string> unread;
  std::exception_ptr only_failure;
  for (const std::string& picture : plan.pictures) {
    try {
      editor.AppendPictureFrame(picture);
    } catch (const EAbort&) {
    } catch (...) {
      only_failure = std::current_exception();
      unread.push_back(picture + ": " + ErrorMessageOf(only_failure));
    }
  }
  if (unread.size() == 1 && plan.refused.empty()) {
    ShowCommandError(ui, only_failure);
    return;
  }
  if (unread.empty() && plan.refused.empty()) return;
  std::string text;
  std::vector<std::string> items = plan.refused;
  if (!plan.refused.empty()) text = kRefusedFilesText;
  if (!unread.empty()) {
    text += (text.empty() ? "" : "\n") + std::string(kUnreadPicturesText);
    items.insert(items.end(), unread.begin(), unread.end());
  }
  ui.ShowListMessage(text, items);
}

}  // namespace fw
