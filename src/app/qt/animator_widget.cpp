#include "app/qt/animator_widget.h"

#include <QPainter>
#include <QPaintEvent>

#include "app/qt/qt_bitmap.h"
#include "platform/main_thread.h"

namespace fw {

TAnimatorWidget::TAnimatorWidget(QWidget* parent, TimerClock* clock) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  setAutoFillBackground(false);
  animator_ = std::make_unique<TGIFAnimator>(this, nullptr, clock);
  // With alClient the parent sizes the control; the animator must not.
  animator_->SetAutoSize(false);
}

TAnimatorWidget::~TAnimatorWidget() {
  // The animator joins its timer here, while this widget is still whole, so
  // no step or repaint request reaches a half-destroyed widget.
  animator_.reset();
}

bool TAnimatorWidget::HostVisible() { return isVisible(); }

bool TAnimatorWidget::HasParentWindow() {
  return parentWidget() != nullptr && window()->windowHandle() != nullptr;
}

TPoint TAnimatorWidget::ClientSize() { return TPoint{width(), height()}; }

void TAnimatorWidget::RequestRepaint(bool immediate) {
  if (immediate) {
    repaint();
  } else {
    update();
  }
}

void TAnimatorWidget::SetControlSize(int32_t, int32_t) {}

void TAnimatorWidget::paintEvent(QPaintEvent* event) {
  if (width() < 1 || height() < 1) return;
  if (buffer_.size() != size()) buffer_ = QImage(size(), QImage::Format_ARGB32);
  const TColor background = FromQColor(palette().color(backgroundRole()));
  try {
    animator_->RenderClient(reinterpret_cast<uint32_t*>(buffer_.bits()), buffer_.width(), buffer_.height(),
                            int32_t(buffer_.bytesPerLine() / 4), background);
  } catch (...) {
    // The parent's background stays. Playback stops before the report: the
    // error box is modal, and a timer that went on stepping inside it would
    // meet the frame again on the next pass and open a box inside the box.
    // The box must not open inside a paint, so stop and report go through
    // the event loop; repaints of the same frame meanwhile report nothing.
    const int32_t frame = animator_->FrameIndex();
    if (frame != failed_frame_ && !reporting_) {
      failed_frame_ = frame;
      reporting_ = true;
      QMetaObject::invokeMethod(
          this,
          [this, error = std::current_exception()] {
            animator_->SetAnimate(false);
            HandleApplicationException(error);
            reporting_ = false;
          },
          Qt::QueuedConnection);
    }
    return;
  }
  failed_frame_ = kNoFailure;
  QPainter painter(this);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.drawImage(event->rect(), buffer_, event->rect());
}

}  // namespace fw
