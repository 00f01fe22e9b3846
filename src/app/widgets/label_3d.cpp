/*
 * Draws the label's text three times, the shifted white and dark grey copies first and the
 * palette-coloured text last, so that they show only around the letters.
 */
#include "app/widgets/label_3d.h"

#include <QPainter>

namespace fw {

TLabel3D::TLabel3D(const QString& caption, QWidget* parent) : QLabel(caption, parent) {}

void TLabel3D::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(font());
  const QRect r = contentsRect();
  const Qt::Alignment align = alignment();
  p.setPen(Qt::white);
  p.drawText(r.translated(-1, -1), int(align), text());
  p.setPen(QColor(64, 64, 64));
  p.drawText(r.translated(2, 2), int(align), text());
  p.setPen(palette().color(QPalette::WindowText));
  p.drawText(r, int(align), text());
}

}  // namespace fw
