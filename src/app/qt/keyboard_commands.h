// The main window's keyboard commands. Each key stands for a button (or the
// Save button's "Save as" item) and does what a click on it does, and only
// while that button is enabled:
//   Ctrl+N New, Ctrl+O Open, Ctrl+S Save, Ctrl+Shift+S Save as, Ctrl+Q Exit,
//   Page Up / Page Down previous / next frame, F1 Help, F5 Test,
//   Insert Add frame, Ctrl+Insert Insert frame.
// Page Up, Page Down, Insert and Ctrl+Insert are also editing keys: while the
// focus is in a text field (the delay edit, the comment) they stay with it.
// The menu key or Shift+F10 opens the pop-up menu of the focused control
// ("Сохранить как ..." of the Save button, "Другой..." of the colour combo);
// Enter presses the focused button, as Space does.
#pragma once

#include <QKeySequence>
#include <QObject>

#include <functional>
#include <vector>

class QAbstractButton;
class QKeyEvent;
class QWidget;

namespace fw {

class TForm1;

struct KeyboardCommand {
  QKeyCombination keys;
  QAbstractButton* button;     // enables the command (and is clicked)
  std::function<void()> run;   // instead of the click, when set
  bool editing_key;            // left to a focused text field
};

class KeyboardCommands : public QObject {
  Q_OBJECT

 public:
  // Watches the key presses of `form` and its controls for as long as it
  // lives (it is a child of the form).
  explicit KeyboardCommands(TForm1* form);
  ~KeyboardCommands() override;

  const std::vector<KeyboardCommand>& Commands() const { return commands_; }

  // Runs the command of the key press; false when the key is none of them
  // (or belongs to a focused text field).
  bool HandleKey(const QKeyEvent& event);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TForm1* form_;
  std::vector<KeyboardCommand> commands_;
};

// True for the controls that take typed text and so keep the editing keys.
bool IsTextField(const QWidget* widget);

}  // namespace fw
