#include "app/windows/tool_window.h"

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

QFont WindowFont() {
  QFont font;
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
  font.setPointSize(8);
  return font;
}

}  // namespace fw
