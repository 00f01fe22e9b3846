// TGradientCaption: the main window's title drawn on a colour gradient, a
// strip across the top of the window.
#pragma once

#include <QString>
#include <QWidget>

namespace fw {

class TGradientCaption : public QWidget {
  Q_OBJECT

 public:
  explicit TGradientCaption(QWidget* parent = nullptr);
  QString Caption() const { return caption_; }
  // Also the strip's accessible name.
  void SetCaption(const QString& caption);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString caption_;
};

}  // namespace fw
