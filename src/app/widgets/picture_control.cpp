#include "app/widgets/picture_control.h"

#include <algorithm>

#include <QPainter>

namespace fw {

TImage::TImage(QWidget* parent) : QWidget(parent) {}

void TImage::SetPicture(const QImage& picture) {
  picture_ = picture;
  update();
}

QRect TImage::ShownRect() const {
  if (picture_.isNull() || width() <= 0 || height() <= 0) return QRect();
  QSize shown = picture_.size();
  if (shown.width() > width() || shown.height() > height() || enlarge_) {
    shown = shown.scaled(size(), Qt::KeepAspectRatio);
    // A sliver of a picture still shows as a line.
    shown = shown.expandedTo(QSize(1, 1));
  }
  return QRect(QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
}

void TImage::SetEnlarge(bool enlarge) {
  enlarge_ = enlarge;
  update();
}

void TImage::paintEvent(QPaintEvent*) {
  const QRect shown = ShownRect();
  if (shown.isEmpty()) return;
  QPainter p(this);
  if (shown.size() != picture_.size()) p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(shown, picture_);
}

}  // namespace fw
