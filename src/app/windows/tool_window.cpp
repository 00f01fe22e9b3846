#include "app/windows/tool_window.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QScreen>

#include "app/qt/accessibility.h"

namespace fw {

ToolWindow::ToolWindow(QWidget* owner, const QString& caption, int client_width, int client_height,
                       bool sizeable)
    : QWidget(owner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  // Before the caption: a screen reader may ask for the window at once.
  SetAccessibleWindowRole(this, QAccessible::Dialog);
  setWindowTitle(caption);
  setAccessibleName(caption);
  setFont(WindowFont());
  if (sizeable) {
    resize(client_width, client_height);
  } else {
    setFixedSize(client_width, client_height);
  }
}

void ToolWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (QScreen* screen = this->screen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
}

void ToolWindow::SetDialogKeys(std::function<void()> confirm, std::function<void()> cancel) {
  confirm_ = std::move(confirm);
  cancel_ = std::move(cancel);
}

void ToolWindow::keyPressEvent(QKeyEvent* event) {
  // Keys reach the window when the focused control leaves them (an edit, a
  // button and a list leave Enter and Esc; a memo keeps Enter).
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && confirm_ && modifiers == Qt::NoModifier) {
    auto* button = qobject_cast<QAbstractButton*>(focusWidget());
    if (button != nullptr && button->window() == this) {
      if (button->isEnabled()) button->click();
    } else {
      confirm_();
    }
    return;
  }
  if (event->key() == Qt::Key_Escape && cancel_ && modifiers == Qt::NoModifier) {
    cancel_();
    return;
  }
  QWidget::keyPressEvent(event);
}

QFont WindowFont() {
  QFont font;
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
  font.setPointSize(8);
  return font;
}

}  // namespace fw
