#include "app/widgets/picture_control.h"

#include <algorithm>

#include <QPainter>

namespace fw {

TImage::TImage(QWidget* parent) : QWidget(parent) {}

void TImage::SetPicture(const QImage& picture) {
  picture_ = picture;
  update();
}

void TImage::paintEvent(QPaintEvent*) {
  if (picture_.isNull()) return;
  QPainter p(this);
  // Centred; a picture larger than the control keeps its top-left corner.
  const int x = std::max(0, (width() - picture_.width()) / 2);
  const int y = std::max(0, (height() - picture_.height()) / 2);
  p.drawImage(x, y, picture_);
}

}  // namespace fw
