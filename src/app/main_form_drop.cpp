// Files dragged onto the main window. The drop is accepted at once and the
// files are taken in afterwards, from the event loop: reading them (and any
// message box about them) must not keep the program the files came from
// waiting for the end of the drag.
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include "app/editor/file_drop.h"
#include "app/windows/main_window.h"

namespace fw {

namespace {

// Local files by their path; anything else (a web address) by its text, which
// the file rules then refuse or fail to read with a message.
std::vector<std::string> DroppedNames(const QMimeData* data) {
  std::vector<std::string> names;
  if (data == nullptr) return names;
  for (const QUrl& url : data->urls()) {
    names.push_back((url.isLocalFile() ? url.toLocalFile() : url.toString()).toStdString());
  }
  return names;
}

}  // namespace

void TForm1::OpenFiles(const std::vector<std::string>& paths) {
  ++commands_running_;
  fw::OpenFiles(*editor_, ui_, paths);
  --commands_running_;
}

void TForm1::TakeDroppedFiles(const std::vector<std::string>& paths) {
  // A save or open lets repaints (and so this call) run while it works; the
  // Document must not change under it.
  if (commands_running_ > 0) {
    QTimer::singleShot(50, this, [this, paths] { TakeDroppedFiles(paths); });
    return;
  }
  OpenFiles(paths);
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData() != nullptr && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TForm1::dragMoveEvent(QDragMoveEvent* event) {
  if (event->mimeData() != nullptr && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  std::vector<std::string> names = DroppedNames(event->mimeData());
  if (names.empty()) return;
  event->acceptProposedAction();
  QTimer::singleShot(0, this, [this, names = std::move(names)] { TakeDroppedFiles(names); });
}

}  // namespace fw
