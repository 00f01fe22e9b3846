// TLabel3D: a label whose caption stands out of the window: a light edge
// above and to the left of the letters, a dark one below and to the right.
#pragma once

#include <QLabel>

namespace fw {

class TLabel3D : public QLabel {
  Q_OBJECT

 public:
  TLabel3D(const QString& caption, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace fw
