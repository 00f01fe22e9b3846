#include "app/widgets/picture_control.h"

#include <algorithm>

#include <QPainter>

namespace fw {

TImage::TImage(QWidget* parent) : QWidget(parent) {}

void TImage::SetPicture(const QImage& picture, QSize size) {
  picture_ = picture;
  picture_size_ = picture.isNull() ? QSize() : size.isValid() ? size : picture.size();
  update();
}

QRect TImage::ShownRect() const {
  if (picture_.isNull() || width() <= 0 || height() <= 0) return QRect();
  QSize shown = picture_size_;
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
  // A smaller copy standing for the picture is drawn over the rectangle the
  // picture takes.
  if (shown.size() != picture_.size()) p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(shown, picture_);
}

}  // namespace fw
