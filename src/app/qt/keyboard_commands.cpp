#include "app/qt/keyboard_commands.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include "app/windows/main_window.h"

namespace fw {

bool IsTextField(const QWidget* widget) {
  for (const QWidget* w = widget; w != nullptr && !w->isWindow(); w = w->parentWidget()) {
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
        qobject_cast<const QTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w)) {
      return true;
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(w)) return combo->isEditable();
  }
  return false;
}

KeyboardCommands::KeyboardCommands(TForm1* form) : QObject(form), form_(form) {
  const auto ctrl = Qt::ControlModifier;
  const auto shift = Qt::ShiftModifier;
  commands_ = {
      {ctrl | Qt::Key_N, form->SpeedButton16, nullptr, false},
      {ctrl | Qt::Key_O, form->SpeedButton17, nullptr, false},
      {ctrl | Qt::Key_S, form->SpeedButton18, nullptr, false},
      // Save as is reached through the Save button, and so only while it is enabled.
      {ctrl | shift | Qt::Key_S, form->SpeedButton18, [form] { form->N1->trigger(); }, false},
      {ctrl | Qt::Key_Q, form->SpeedButton26, nullptr, false},
      {QKeyCombination(Qt::Key_PageUp), form->SpeedButton1, nullptr, true},
      {QKeyCombination(Qt::Key_PageDown), form->SpeedButton2, nullptr, true},
      {QKeyCombination(Qt::Key_F1), form->SpeedButton24, nullptr, false},
      {QKeyCombination(Qt::Key_F5), form->SpeedButton21, nullptr, false},
      {QKeyCombination(Qt::Key_Insert), form->SpeedButton14, nullptr, true},
      {ctrl | Qt::Key_Insert, form->SpeedButton3, nullptr, true},
  };
  qApp->installEventFilter(this);
}

KeyboardCommands::~KeyboardCommands() {
  if (qApp) qApp->removeEventFilter(this);
}

bool KeyboardCommands::HandleKey(const QKeyEvent& event) {
  // The keypad's Insert, Page Up and Page Down count as the same keys.
  const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
  const QKeyCombination pressed(modifiers, Qt::Key(event.key()));
  // The control of this window that has (or, with the window inactive,
  // will get back) the keyboard focus.
  QWidget* focus = form_->focusWidget();
  const bool in_text_field = focus != nullptr && IsTextField(focus);

  const bool menu_key = pressed == QKeyCombination(Qt::Key_Menu) || pressed == (Qt::ShiftModifier | Qt::Key_F10);
  if (menu_key) {
    if (focus == nullptr || focus->contextMenuPolicy() != Qt::CustomContextMenu) {
      return false;
    }
    const QPoint at(focus->width() / 2, focus->height() / 2);
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, focus->mapToGlobal(at));
    QApplication::sendEvent(focus, &menu);
    return true;
  }

  // Enter presses the focused button, as Space does.
  if (pressed == QKeyCombination(Qt::Key_Return) || pressed == QKeyCombination(Qt::Key_Enter)) {
    auto* button = qobject_cast<QAbstractButton*>(focus);
    if (button == nullptr) return false;
    if (button->isEnabled()) button->click();
    return true;
  }

  for (const KeyboardCommand& command : commands_) {
    if (command.keys != pressed) continue;
    if (command.editing_key && in_text_field) return false;
    // A disabled command does nothing, as its button would; the key is used up all the same.
    if (command.button->isEnabled()) {
      if (command.run) {
        command.run();
      } else {
        command.button->click();
      }
    }
    return true;
  }
  return false;
}

bool KeyboardCommands::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
  // Only keys pressed in the main window itself; its pop-up menus, message
  // boxes and the other windows have their own.
  if (static_cast<QWidget*>(watched)->window() != form_) return false;
  return HandleKey(*static_cast<QKeyEvent*>(event));
}

}  // namespace fw
