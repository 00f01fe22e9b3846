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


namespace fw {

namespace {

// True for the controls that take typed text and so keep the editing keys.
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

}  // namespace

KeyboardCommands::KeyboardCommands(QWidget* window, std::vector<KeyboardCommand> commands)
    : QObject(window), window_(window), commands_(std::move(commands)) {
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
  QWidget* focus = window_->focusWidget();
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
  // Only keys pressed in the window itself.
  if (static_cast<QWidget*>(watched)->window() != window_) return false;
  return HandleKey(*static_cast<QKeyEvent*>(event));
}

}  // namespace fw
