// UiServices on Qt: QFileDialog, QColorDialog, QMessageBox, the
// application's override cursor and the system clipboard; Qt's own texts in
// Russian.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

#include "app/qt/qt_picture_clipboard.h"
#include "app/editor/ui_services.h"

class QProgressDialog;

namespace fw {

// Loads Qt's own Russian texts (the buttons of message boxes, the file,
// folder and colour dialogs) from Qt's translations folder, or from `folder`
// when one is given, and installs them in the running application. False
// when they are not there; the dialogs then stay in Qt's English.
bool InstallQtRussianTranslations(const QString& folder = QString());

// "GIF Image (*.gif)|*.gif|Icons(*.ico)|*.ico" as Qt name filters
// ("GIF Image (*.gif)", "Icons (*.ico)"): the description without its own
// parenthesised patterns, then the patterns separated by blanks.
QStringList QtNameFilters(const std::string& filter);

// The message box (error: the error box) that ShowMessage and ShowError
// show, captioned with the application title and with its one OK button.
std::unique_ptr<QMessageBox> MakeMessageBox(bool error, const std::string& text, QWidget* parent);

class QtUiServices : public UiServices {
 public:
  QtUiServices();
  ~QtUiServices() override;
  // Dialogs and message boxes are modal to `parent` once it is set.
  void SetParentWindow(QWidget* parent) { parent_ = parent; }

  std::optional<FileChoice> OpenFileDialog(const FileDialogOptions& options) override;
  std::optional<FileChoice> SaveFileDialog(const FileDialogOptions& options) override;
  std::optional<TColor> ColorDialog(TColor initial) override;
  std::optional<std::string> FolderDialog(const std::string& caption, const std::string& instruction,
                                          const std::string& initial_folder) override;
  void ShowMessage(const std::string& text) override;
  // The text above a list of the names that scrolls, and OK.
  void ShowListMessage(const std::string& text, const std::vector<std::string>& items) override;
  void ShowError(const std::string& text) override;
  void SetBusyCursor(bool busy) override;
  void ProcessMessages() override;
  void OpenLink(const std::string& address) override;
  void ProcessPaintMessages() override;
  PictureClipboard& Clipboard() override { return clipboard_; }
  SaveChangesAnswer AskSaveChanges(const std::string& question) override;
  bool AskYesNo(const std::string& question) override;
  bool ShowProgress(const std::string& text, int percent) override;
  void CloseProgress() override;

 private:
  std::optional<FileChoice> RunFileDialog(const FileDialogOptions& options, bool save);

  QPointer<QWidget> parent_;
  bool busy_ = false;
  QtPictureClipboard clipboard_;
  std::unique_ptr<QProgressDialog> progress_;
};

}  // namespace fw
