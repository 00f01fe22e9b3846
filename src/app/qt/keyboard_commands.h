// Keys that stand for the buttons of one window. Each key does what a click
// on its button does (or its own action), and only while that button is
// enabled; a disabled command uses the key up and does nothing, as its button
// would. Editing keys (Page Up, Insert...) stay with a focused text field.
// Two keys every such window answers besides: the menu key or Shift+F10
// opens the pop-up menu of the focused control, and Enter presses the
// focused button, as Space does.
#pragma once

#include <QKeySequence>
#include <QObject>

#include <functional>
#include <vector>

class QAbstractButton;
class QKeyEvent;
class QWidget;

namespace fw {

struct KeyboardCommand {
  QKeyCombination keys;        // the keypad's keys count as the same keys
  QAbstractButton* button;     // enables the command (and is clicked)
  std::function<void()> run;   // instead of the click, when set
  bool editing_key;            // left to a focused text field
};

class KeyboardCommands : public QObject {
  Q_OBJECT

 public:
  // Watches the key presses of `window` and its controls for as long as it
  // lives (it is a child of the window); the window's pop-up menus, its
  // message boxes and the other windows keep their own keys.
  KeyboardCommands(QWidget* window, std::vector<KeyboardCommand> commands);
  ~KeyboardCommands() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Runs the command of the key press; false when the key is none of them
  // (or belongs to a focused text field).
  bool HandleKey(const QKeyEvent& event);

  QWidget* window_;
  std::vector<KeyboardCommand> commands_;
};

}  // namespace fw
