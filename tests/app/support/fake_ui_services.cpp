/*
 * Stands in for the user: a dialog call first records its request and then takes the next scripted
 * answer, so cancelled requests are recorded too. Busy cursor and progress calls update the
 * recorded state before they run the test's callback, which therefore sees the new values.
 */
#include "support/fake_ui_services.h"

namespace fw::testing {

namespace {
template <typename T>
std::optional<T> Next(std::deque<std::optional<T>>& answers) {
  // An empty script and a scripted nullopt look the same to the caller, but only the latter uses
  // up an entry.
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
  // Repeated values do not count: true, true, false from idle makes two changes and two callbacks.
  if (changed) {
    ++busy_changes;
    if (on_busy_change) on_busy_change(value);
  }
}

SaveChangesAnswer FakeUiServices::AskSaveChanges(const std::string& question) {
  questions.push_back(question);
  if (save_changes_answers.empty()) return SaveChangesAnswer::DontSave;
  const SaveChangesAnswer answer = save_changes_answers.front();
  save_changes_answers.pop_front();
  return answer;
}

bool FakeUiServices::AskYesNo(const std::string& question) {
  questions.push_back(question);
  if (yes_no_answers.empty()) return true;
  const bool answer = yes_no_answers.front();
  yes_no_answers.pop_front();
  return answer;
}

bool FakeUiServices::ShowProgress(const std::string&, int percent) {
  progress_open = true;
  progress_shown.push_back(percent);
  if (on_progress) on_progress(percent);
  // Compared after the callback, which can thus still set the limit for this very call. With a
  // limit of 50, 49 goes on and 50 cancels; 0 cancels at the first share.
  return cancel_progress_at < 0 || percent < cancel_progress_at;
}

}  // namespace fw::testing
