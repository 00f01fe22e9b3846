// TShellLink: a label that reads as a hyperlink. The hand pointer over it;
// blue and underlined while the pointer is over it, its own look otherwise;
// a click hands its address to the desktop (UiServices::OpenLink). Without
// an address it only changes its look.
#pragma once

#include <QLabel>

#include <string>

#include "app/editor/ui_services.h"

namespace fw {

class TShellLink : public QLabel {
  Q_OBJECT

 public:
  // `ui` may be null when `address` is empty.
  TShellLink(const QString& caption, UiServices* ui, std::string address, QWidget* parent);

  bool Hovered() const { return hovered_; }
  // What a click does: the address goes to the desktop.
  void Click();

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void SetHovered(bool hovered);

  UiServices* ui_;
  std::string address_;
  bool hovered_ = false;
  QFont normal_font_;
  QPalette normal_palette_;
};

}  // namespace fw
