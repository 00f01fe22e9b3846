// Keeps the user's clicks and keys from reaching the windows while a
// command runs. A command that lets the event loop turn (to repaint its
// progress, to show a dialog) would otherwise run whatever the user clicked
// meanwhile in its middle, or right after it: a Delete clicked during a save
// would delete a frame the file already holds. Input is dropped, not
// deferred; only modal windows (the command's own dialogs and message boxes,
// the progress dialog with its Отмена) still take it.
#pragma once

#include <QObject>

namespace fw {

class InputGate : public QObject {
  Q_OBJECT

 public:
  // Watches the whole application while it lives.
  explicit InputGate(QObject* parent = nullptr);
  ~InputGate() override;

  // Counted: the gate is open again once every Close has its Open.
  void Close() { ++closed_; }
  void Open() {
    if (closed_ > 0) --closed_;
  }
  bool IsClosed() const { return closed_ > 0; }
  // Input events dropped since the gate was made.
  int Dropped() const { return dropped_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int closed_ = 0;
  int dropped_ = 0;
};

}  // namespace fw
