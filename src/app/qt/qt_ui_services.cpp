/*
 * Answers the editor's requests for dialogs, messages, cursor changes and event processing with
 * Qt's widgets. Dialogs that ask something run their own event loop, so the call returns once the
 * user has answered, and a cancelled file, folder or colour choice comes back as nullopt. The busy
 * flag and the progress dialog carry over between calls: ShowProgress creates the dialog when
 * there is none and CloseProgress destroys it.
 */
#include "app/qt/qt_ui_services.h"

#include <QApplication>
#include <QColorDialog>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTranslator>
#include <QUrl>

#include "app/editor/texts.h"
#include "app/qt/qt_bitmap.h"

namespace fw {

bool InstallQtRussianTranslations(const QString& folder) {
  const QString where = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
  // One translator for the whole run; it lives as long as the application.
  auto* translator = new QTranslator(QCoreApplication::instance());
  // The language and the prefix make up the file name looked for, such as qtbase_ru. Without a
  // match nothing is installed, and the caller learns it from the false.
  if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                        where)) {
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  return true;
}

// Turns a list of description|patterns pairs into Qt's form: "GIF
// (*.gif)|*.gif|Pictures|*.bmp;*.png" gives "GIF (*.gif)" and "Pictures (*.bmp *.png)". A last
// part without a partner is ignored.
QStringList QtNameFilters(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
  QStringList result;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString description = parts[i].trimmed();
    // A bracketed ending is cut because the patterns are appended in brackets below and would show
    // twice. The last bracket is the one sought, so "Pictures (all) (*.bmp)" keeps "Pictures
    // (all)".
    if (description.endsWith(QLatin1Char(')'))) {
      const qsizetype open = description.lastIndexOf(QLatin1Char('('));
      if (open >= 0) description = description.left(open).trimmed();
    }
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    result << description + QStringLiteral(" (") + patterns.trimmed() + QLatin1Char(')');
  }
  return result;
}

std::optional<FileChoice> QtUiServices::RunFileDialog(const FileDialogOptions& options, bool save) {
  QFileDialog dialog(parent_, QString::fromStdString(options.title));
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Neither dialog checks that the file exists nor asks before replacing one.
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  const QStringList filters = QtNameFilters(options.filter);
  dialog.setNameFilters(filters);
  // filter_index counts from 1, the list from 0. An index outside the list selects nothing, and
  // the dialog keeps its own initial filter.
  if (options.filter_index >= 1 && options.filter_index <= filters.size()) {
    dialog.selectNameFilter(filters[options.filter_index - 1]);
  }
  if (!options.default_extension.empty()) dialog.setDefaultSuffix(QString::fromStdString(options.default_extension));
  if (!options.initial_folder.empty()) dialog.setDirectory(QString::fromStdString(options.initial_folder));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  FileChoice choice;
  choice.file_name = dialog.selectedFiles().front().toStdString();
  // The dialog reports the filter as text, so its number is found by searching the list: the third
  // filter gives 3. Text that is not in the list counts as 1, and of two equal filters the first
  // is reported.
  const qsizetype index = filters.indexOf(dialog.selectedNameFilter());
  choice.filter_index = index >= 0 ? int(index) + 1 : 1;
  return choice;
}

std::optional<FileChoice> QtUiServices::OpenFileDialog(const FileDialogOptions& options) {
  return RunFileDialog(options, false);
}

std::optional<FileChoice> QtUiServices::SaveFileDialog(const FileDialogOptions& options) {
  return RunFileDialog(options, true);
}

std::optional<TColor> QtUiServices::ColorDialog(TColor initial) {
  const QColor chosen = QColorDialog::getColor(ToQColor(initial), parent_);
  // Qt reports a cancelled colour dialog as an invalid colour, which must not reach FromQColor as
  // if it had been chosen.
  if (!chosen.isValid()) return std::nullopt;
  return FromQColor(chosen);
}

std::optional<std::string> QtUiServices::FolderDialog(const std::string& caption, const std::string& instruction,
                                                      const std::string& initial_folder) {
  // Qt's folder dialog has no separate instruction line; the caption says it.
  (void)instruction;
  const QString folder = QFileDialog::getExistingDirectory(parent_, QString::fromStdString(caption),
                                                           QString::fromStdString(initial_folder));
  // An empty name is how Qt reports that the dialog was cancelled.
  if (folder.isEmpty()) return std::nullopt;
  return folder.toStdString();
}

// Builds the box without running it; the caller decides when to call exec. The returned pointer
// owns the box, yet Qt also deletes a parent's children, so the pointer must be released before
// the parent is destroyed.
std::unique_ptr<QMessageBox> MakeMessageBox(bool error, const std::string& text, QWidget* parent) {
  return std::make_unique<QMessageBox>(error ? QMessageBox::Critical : QMessageBox::NoIcon,
                                       QString::fromUtf8(kApplicationTitle), QString::fromStdString(text),
                                       QMessageBox::Ok, parent);
}

void QtUiServices::ShowMessage(const std::string& text) { MakeMessageBox(false, text, parent_)->exec(); }

void QtUiServices::ShowListMessage(const std::string& text, const std::vector<std::string>& items) {
  // The label, list and buttons are children of this local dialog and are destroyed with it.
  QDialog box(parent_);
  box.setWindowTitle(QString::fromUtf8(kApplicationTitle));
  auto* layout = new QVBoxLayout(&box);
  auto* label = new QLabel(QString::fromStdString(text), &box);
  label->setWordWrap(true);
  layout->addWidget(label);
  auto* list = new QListWidget(&box);
  list->setAccessibleName(label->text());
  // The items go in before the height is set, because that is measured from the first row: rows of
  // 20 pixels and a frame of 1 give a limit of 242.
  for (const std::string& item : items) list->addItem(QString::fromStdString(item));
  // A few lines at most: the list scrolls, the box stays on the screen.
  list->setMaximumHeight(list->sizeHintForRow(0) * 12 + 2 * list->frameWidth());
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
  layout->addWidget(buttons);
  box.exec();
}

void QtUiServices::ShowError(const std::string& text) { MakeMessageBox(true, text, parent_)->exec(); }

void QtUiServices::SetBusyCursor(bool busy) {
  // Qt stacks override cursors, and each one set needs its own restore. Ignoring a repeated state
  // keeps the two paired: after two calls with true, a single false brings the normal cursor back.
  if (busy == busy_) return;
  busy_ = busy;
  if (busy) {
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  } else {
    QApplication::restoreOverrideCursor();
  }
}

void QtUiServices::ProcessMessages() { QCoreApplication::processEvents(); }

void QtUiServices::OpenLink(const std::string& address) {
  // False when no handler took it; that is not reported.
  QDesktopServices::openUrl(QUrl(QString::fromStdString(address)));
}

void QtUiServices::ProcessPaintMessages() {
  // Input is taken too: the window running the command drops what reaches it
  // meanwhile (it must neither act now nor later), and a progress dialog
  // needs its Отмена.
  QCoreApplication::processEvents();
}

QtUiServices::QtUiServices() = default;
QtUiServices::~QtUiServices() = default;

SaveChangesAnswer QtUiServices::AskSaveChanges(const std::string& question) {
  QMessageBox box(QMessageBox::Warning, QString::fromUtf8(kApplicationTitle), QString::fromStdString(question),
                  QMessageBox::NoButton, parent_);
  QPushButton* save = box.addButton(QStringLiteral("Сохранить"), QMessageBox::AcceptRole);
  QPushButton* dont_save = box.addButton(QStringLiteral("Не сохранять"), QMessageBox::DestructiveRole);
  QPushButton* cancel = box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
  // Enter and Escape both lead to cancel, so a key pressed by habit neither saves nor discards the
  // changes.
  box.setDefaultButton(cancel);
  box.setEscapeButton(cancel);
  box.exec();
  if (box.clickedButton() == save) return SaveChangesAnswer::Save;
  if (box.clickedButton() == dont_save) return SaveChangesAnswer::DontSave;
  // Closing the box without choosing a button counts as cancel too.
  return SaveChangesAnswer::Cancel;
}

bool QtUiServices::AskYesNo(const std::string& question) {
  QMessageBox box(QMessageBox::Question, QString::fromUtf8(kApplicationTitle), QString::fromStdString(question),
                  QMessageBox::NoButton, parent_);
  QPushButton* yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
  // "No" is what Enter and Escape give, so agreeing takes a deliberate choice.
  box.setDefaultButton(no);
  box.setEscapeButton(no);
  box.exec();
  return box.clickedButton() == yes;
}

// Meant to be called again and again during a job. False means that the user has cancelled;
// stopping the work and calling CloseProgress is left to the caller.
bool QtUiServices::ShowProgress(const std::string& text, int percent) {
  if (!progress_) {
    progress_ = std::make_unique<QProgressDialog>(QString::fromStdString(text), QStringLiteral("Отмена"), 0, 100,
                                                  parent_);
    progress_->setWindowTitle(QString::fromUtf8(kApplicationTitle));
    // Set before show, as a change of modality does not affect a visible window. Being modal also
    // gets the dialog's clicks past InputGate, which would otherwise drop a click on its cancel
    // button.
    progress_->setWindowModality(Qt::ApplicationModal);
    // With these two left on, reaching 100 would reset and hide the dialog; off, it stays until
    // CloseProgress.
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    // Shows the dialog at once instead of after Qt's usual delay.
    progress_->setMinimumDuration(0);
    progress_->show();
  }
  progress_->setValue(percent);
  // Lets the bar repaint and a waiting click on the cancel button arrive before wasCanceled is
  // read.
  QCoreApplication::processEvents();
  return !progress_->wasCanceled();
}

// Does nothing when no dialog is open. The cancelled state goes with the dialog, so the next job
// starts with a fresh one.
void QtUiServices::CloseProgress() { progress_.reset(); }

}  // namespace fw
