#include "support/fake_ui_services.h"

namespace fw::testing {

namespace {
template <typename T>
std::optional<T> Next(std::deque<std::optional<T>>& answers) {
  if (answers.empty()) return std::nullopt;
  std::optional<T> answer = answers.front();
  answers.pop_front();
  return answer;
}
}  // namespace

std::optional<FileChoice> FakeUiServices::OpenFileDialog(const FileDialogOptions& options) {
  open_requests.push_back(options);
  return Next(open_answers);
}

std::optional<FileChoice> FakeUiServices::SaveFileDialog(const FileDialogOptions& options) {
  save_requests.push_back(options);
  return Next(save_answers);
}

std::optional<TColor> FakeUiServices::ColorDialog(TColor initial) {
  color_requests.push_back(initial);
  return Next(color_answers);
}

std::optional<std::string> FakeUiServices::FolderDialog(const std::string& caption, const std::string& instruction,
                                                        const std::string& initial_folder) {
  folder_requests.push_back(FolderRequest{caption, instruction, initial_folder});
  return Next(folder_answers);
}

void FakeUiServices::SetBusyCursor(bool value) {
  const bool changed = value != busy;
  busy = value;
  if (changed) {
    ++busy_changes;
    if (on_busy_change) on_busy_change(value);
  }
}

}  // namespace fw::testing
