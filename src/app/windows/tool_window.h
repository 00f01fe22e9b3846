// ToolWindow: the base of the five secondary windows. Each is created once
// at start-up, hidden, and only shown and hidden afterwards; it has its
// caption and a fixed client size, and is placed in the centre of the screen
// each time it is shown.
#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>

namespace fw {

class ToolWindow : public QWidget {
  Q_OBJECT

 public:
  // A window of `owner` (owned by it), a dialog to screen readers.
  ToolWindow(QWidget* owner, const QString& caption, int client_width, int client_height, bool sizeable);

 protected:
  // The keys of a dialog: Enter presses the focused button of the window, or
  // without one runs `confirm` (what OK does); Esc runs `cancel` (what Cancel
  // or Close does). A text field that takes Enter (a memo) and an open list
  // keep their keys. A window that sets none of these keeps its own.
  void SetDialogKeys(std::function<void()> confirm, std::function<void()> cancel);

  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::function<void()> confirm_;
  std::function<void()> cancel_;
};

// The windows' font: "MS Sans Serif" 8 point where it exists, else the
// nearest sans-serif face.
QFont WindowFont();

}  // namespace fw
