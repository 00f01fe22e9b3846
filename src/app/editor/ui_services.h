// UiServices: everything modal or global that the windows ask of the desktop
// (file, colour and folder dialogs, message boxes, the busy cursor, pending
// window messages, links opened by the desktop, the clipboard), behind one
// interface. The application installs QtUiServices; tests install a double
// that answers dialogs from a script and records what would have been shown.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/editor/picture_clipboard.h"
#include "platform/color.h"

namespace fw {

// A picture file dialog as the windows describe it.
struct FileDialogOptions {
  std::string title;
  // Pairs of description and patterns, all separated by "|", e.g.
  // "GIF Image (*.gif)|*.gif|Bitmaps (*.bmp)|*.bmp"; patterns within a pair
  // are separated by ";".
  std::string filter;
  // 1-based entry of the filter selected when the dialog opens.
  int filter_index = 1;
  // Appended (with a dot) by the dialog to a name typed without extension;
  // empty for none.
  std::string default_extension;
  // Folder shown first; empty for the dialog's own choice.
  std::string initial_folder;
};

struct FileChoice {
  std::string file_name;  // full path, UTF-8
  int filter_index = 1;   // 1-based entry selected when the dialog closed
};

// The answers to "Сохранить изменения в ...?".
enum class SaveChangesAnswer { Save, DontSave, Cancel };

class UiServices {
 public:
  virtual ~UiServices() = default;

  // The question before unsaved changes would be lost, with the buttons
  // Сохранить, Не сохранять and Отмена (the default, also for Esc and for
  // closing the box).
  virtual SaveChangesAnswer AskSaveChanges(const std::string& question) = 0;
  // A question with Да and Нет (the default); true for Да.
  virtual bool AskYesNo(const std::string& question) = 0;

  // A long save's modal progress dialog: the text, the share done and
  // Отмена. The first call shows it, later calls update it and let it take
  // the user's clicks; false once the user has cancelled. CloseProgress
  // removes it (nothing when none is shown).
  virtual bool ShowProgress(const std::string& text, int percent) = 0;
  virtual void CloseProgress() = 0;

  // Nothing when the user cancels. Neither dialog asks before replacing a
  // file nor insists that the file exists.
  virtual std::optional<FileChoice> OpenFileDialog(const FileDialogOptions& options) = 0;
  virtual std::optional<FileChoice> SaveFileDialog(const FileDialogOptions& options) = 0;
  // The colour dialog opened at `initial`; nothing when cancelled.
  virtual std::optional<TColor> ColorDialog(TColor initial) = 0;
  // The folder browse dialog; nothing when cancelled.
  virtual std::optional<std::string> FolderDialog(const std::string& caption,
                                                  const std::string& instruction,
                                                  const std::string& initial_folder) = 0;

  // A plain message box with an OK button, captioned with the application title.
  virtual void ShowMessage(const std::string& text) = 0;
  // One message box for many names: `text`, then `items` in a list that
  // scrolls when it is long, so that no number of names makes the box
  // taller than the screen. By default the names follow the text, one a line.
  virtual void ShowListMessage(const std::string& text, const std::vector<std::string>& items) {
    std::string all = text;
    for (const std::string& item : items) all += "\n" + item;
    ShowMessage(all);
  }
  // The error box, captioned with the application title; `text` is shown as
  // given (see ErrorBoxText for the full stop).
  virtual void ShowError(const std::string& text) = 0;

  // The busy (hourglass) cursor for the whole screen, or the default one.
  virtual void SetBusyCursor(bool busy) = 0;
  // Lets pending window messages (repaints, the cursor change) run.
  virtual void ProcessMessages() = 0;
  // Lets pending repaints run while a command is still working (progress of
  // a long read or write). The user's input is taken too, but the window
  // running the command drops whatever reaches it meanwhile, so no other
  // command can start in the middle of this one, nor run after it.
  virtual void ProcessPaintMessages() { ProcessMessages(); }

  // Hands an address (a web page or a local file, as a URL) to the desktop's
  // default handler. Whether anything opened is not reported: no handler
  // means nothing happens.
  virtual void OpenLink(const std::string& address) = 0;

  // The clipboard the picture commands copy to and paste from.
  virtual PictureClipboard& Clipboard() = 0;
};

// Routes the core's message box and cursor requests (fw::ShowMessage,
// fw::RestoreDefaultCursor) to `services`, which must outlive the hooks.
void InstallUiHooks(UiServices& services);

}  // namespace fw
