/*
 * Paints a caption in bold white over a left-to-right blue gradient, repainting when the caption
 * changes.
 */
#include "app/widgets/gradient_caption.h"

#include <QLinearGradient>
#include <QPainter>

namespace fw {

TGradientCaption::TGradientCaption(QWidget* parent) : QWidget(parent) {
  // Qt then skips erasing the background, so paintEvent must cover the whole widget, as its
  // fillRect does.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TGradientCaption::SetCaption(const QString& caption) {
  caption_ = caption;
  setAccessibleName(caption);
  update();
}

void TGradientCaption::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QLinearGradient gradient(0, 0, width(), 0);
  gradient.setColorAt(0.0, QColor(0, 0, 128));
  gradient.setColorAt(1.0, QColor(16, 132, 208));
  p.fillRect(rect(), gradient);
  QFont font = this->font();
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  // The 12 matches the two 6-pixel margins.
  p.drawText(rect().adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft,
             p.fontMetrics().elidedText(caption_, Qt::ElideMiddle, width() - 12));
}

}  // namespace fw
