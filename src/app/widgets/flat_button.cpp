/*
 * Makes a tool button, owned by its parent, and derives its icon, style and accessible texts from
 * which of glyph, caption and hint are given.
 */
#include "app/widgets/flat_button.h"

#include <QIcon>
#include <QToolButton>

namespace fw {

QToolButton* MakeFlatButton(QWidget* parent, const QString& object_name, const QString& glyph,
                            const QString& caption, const QString& hint) {
  auto* button = new QToolButton(parent);
  button->setObjectName(object_name);
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::TabFocus);
  if (!glyph.isEmpty()) {
    // The glyph "open" loads ":/glyphs/open.png".
    button->setIcon(QIcon(QStringLiteral(":/glyphs/") + glyph + QStringLiteral(".png")));
    button->setIconSize(QSize(16, 16));
  }
  button->setText(caption);
  // Without a caption no room is kept for text beside the icon.
  button->setToolButtonStyle(caption.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
  button->setStatusTip(hint);
  button->setAccessibleName(caption.isEmpty() ? hint : caption);
  button->setAccessibleDescription(hint);
  return button;
}

}  // namespace fw
