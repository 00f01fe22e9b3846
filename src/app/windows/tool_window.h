// ToolWindow: the base of the five secondary windows. Each is created once
// at start-up, hidden, and only shown and hidden afterwards; it has its
// caption and a fixed client size, and is placed in the centre of the screen
// each time it is shown.
#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

namespace fw {

class ToolWindow : public QWidget {
  Q_OBJECT

 public:
  // A window of `owner` (owned by it), a dialog to screen readers.
  ToolWindow(QWidget* owner, const QString& caption, int client_width, int client_height, bool sizeable);

 protected:
  void showEvent(QShowEvent* event) override;
};

// The windows' font: "MS Sans Serif" 8 point where it exists, else the
// nearest sans-serif face.
QFont WindowFont();

}  // namespace fw
