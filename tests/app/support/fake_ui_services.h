// A UiServices double for the GUI tests: dialogs answer from a script (a
// file name, a colour, a folder, or cancel), and every message box, error
// box, busy cursor change and dialog request is recorded instead of shown.
// The clipboard is an in-memory one unless a test points `clipboard` at
// another (Qt's, for instance).
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/editor/ui_services.h"

namespace fw::testing {

class FakeUiServices : public UiServices {
 public:
  // Scripted answers, used in order; an empty script cancels.
  std::deque<std::optional<FileChoice>> open_answers;
  std::deque<std::optional<FileChoice>> save_answers;
  std::deque<std::optional<TColor>> color_answers;
  std::deque<std::optional<std::string>> folder_answers;

  void AnswerOpen(const std::string& name) { open_answers.push_back(FileChoice{name, 1}); }
  void AnswerSave(const std::string& name, int filter_index = 1) {
    save_answers.push_back(FileChoice{name, filter_index});
  }
  void CancelNextDialog() {
    open_answers.push_back(std::nullopt);
    save_answers.push_back(std::nullopt);
  }

  // What was asked and shown.
  std::vector<FileDialogOptions> open_requests;
  std::vector<FileDialogOptions> save_requests;
  std::vector<TColor> color_requests;
  struct FolderRequest {
    std::string caption, instruction, initial_folder;
  };
  std::vector<FolderRequest> folder_requests;
  std::vector<std::string> messages;  // plain message boxes
  std::vector<std::string> errors;    // error boxes
  std::vector<std::string> opened_links;
  bool busy = false;
  int busy_changes = 0;
  // Called after every change of the busy cursor, e.g. to look at the
  // window while a read or write is under way.
  std::function<void(bool busy)> on_busy_change;

  std::optional<FileChoice> OpenFileDialog(const FileDialogOptions& options) override;
  std::optional<FileChoice> SaveFileDialog(const FileDialogOptions& options) override;
  std::optional<TColor> ColorDialog(TColor initial) override;
  std::optional<std::string> FolderDialog(const std::string& caption, const std::string& instruction,
                                          const std::string& initial_folder) override;
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void ShowError(const std::string& text) override { errors.push_back(text); }
  void SetBusyCursor(bool value) override;
  void ProcessMessages() override {}
  void OpenLink(const std::string& address) override { opened_links.push_back(address); }
  // Counts the repaints a command asks for while it works, and lets a test
  // look at the window at each of them.
  int paint_requests = 0;
  std::function<void()> on_paint_request;
  void ProcessPaintMessages() override {
    ++paint_requests;
    if (on_paint_request) on_paint_request();
  }
  PictureClipboard& Clipboard() override { return *clipboard; }

  // The questions, answered in order; with no answer left, "Не сохранять"
  // and "Да" (so a test of something else goes on as before the questions).
  std::deque<SaveChangesAnswer> save_changes_answers;
  std::deque<bool> yes_no_answers;
  std::vector<std::string> questions;  // every question asked, in order
  SaveChangesAnswer AskSaveChanges(const std::string& question) override;
  bool AskYesNo(const std::string& question) override;

  // The progress dialog: every share it showed, whether it is open, and the
  // call that answers Отмена (the first at or above this share; -1 never).
  std::vector<int> progress_shown;
  bool progress_open = false;
  int cancel_progress_at = -1;
  std::function<void(int percent)> on_progress;
  bool ShowProgress(const std::string& text, int percent) override;
  void CloseProgress() override { progress_open = false; }

  MemoryPictureClipboard memory_clipboard;
  PictureClipboard* clipboard = &memory_clipboard;
};

}  // namespace fw::testing
