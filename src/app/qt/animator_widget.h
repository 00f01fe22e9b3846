// TAnimatorWidget: the child widget that shows a TGIFAnimator. It answers
// the animator's questions (visible? in a window? how large?), repaints when
// asked, and copies the animator's rendering of its client area to the
// screen. Every call and every paint happens in the GUI thread.
//
// The widget is not opaque: where the animator leaves the client area clear
// (an empty or transparent document, the key colour's pixels, the margins
// around a transparent picture) Qt paints the parent's background beneath it.
// Each paint reaches the screen through the window's back buffer in one
// copy, so a running animation does not flicker.
#pragma once

#include <QImage>
#include <QWidget>

#include <memory>

#include "playback/gif_animator.h"

namespace fw {

class TAnimatorWidget : public QWidget, public AnimatorHost {
  Q_OBJECT

 public:
  // The animator's timer sleeps on `clock` (null: the steady clock; tests
  // move a clock of their own by hand).
  explicit TAnimatorWidget(QWidget* parent = nullptr, TimerClock* clock = nullptr);
  ~TAnimatorWidget() override;

  TGIFAnimator& Animator() { return *animator_; }

  // ---- AnimatorHost -------------------------------------------------------
  bool HostVisible() override;
  bool HasParentWindow() override;
  TPoint ClientSize() override;
  void RequestRepaint(bool immediate) override;
  // The widget is laid out by its parent, which decides its size.
  void SetControlSize(int32_t width, int32_t height) override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::unique_ptr<TGIFAnimator> animator_;
  // The client area as last rendered, reused while the size stays.
  QImage buffer_;
  // A frame whose picture could not be composed is reported once, not on
  // every repaint: the index of the frame last reported, until a paint
  // succeeds again.
  int32_t failed_frame_ = kNoFailure;
  // A report (and the stop before it) is on its way or its box is open.
  bool reporting_ = false;
  static constexpr int32_t kNoFailure = -2;
};

}  // namespace fw
