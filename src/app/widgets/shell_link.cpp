/*
 * Draws a label as a link: hovering swaps its font and palette, leaving puts the saved ones back,
 * and a left click inside it goes through Click() to OpenLink.
 */
#include "app/widgets/shell_link.h"

#include <QMouseEvent>

namespace fw {

TShellLink::TShellLink(const QString& caption, UiServices* ui, std::string address, QWidget* parent)
    : QLabel(caption, parent), ui_(ui), address_(std::move(address)) {
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(caption);
  normal_font_ = font();
  normal_palette_ = palette();
}

void TShellLink::Click() {
  if (ui_ && !address_.empty()) ui_->OpenLink(address_);
}

void TShellLink::SetHovered(bool hovered) {
  // A repeated enter must stop here, or the underlined blue look would be saved as the normal one.
  if (hovered == hovered_) return;
  if (hovered) {
    // The look before the pointer came, to go back to.
    normal_font_ = font();
    normal_palette_ = palette();
    QFont link_font = normal_font_;
    link_font.setUnderline(true);
    QPalette link_palette = normal_palette_;
    link_palette.setColor(QPalette::WindowText, Qt::blue);
    setFont(link_font);
    setPalette(link_palette);
  } else {
    // Font or palette changes made during the hover are lost here.
    setFont(normal_font_);
    setPalette(normal_palette_);
  }
  hovered_ = hovered;
}

void TShellLink::enterEvent(QEnterEvent* event) {
  QLabel::enterEvent(event);
  SetHovered(true);
}

void TShellLink::leaveEvent(QEvent* event) {
  QLabel::leaveEvent(event);
  SetHovered(false);
}

void TShellLink::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  // A release outside the label, after dragging off it, is no click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Click();
}

}  // namespace fw
