/*
 * Runs the core's posted work and timer ticks in Qt's event loop. Both go through RunGuarded,
 * which hands an escaping exception to the application's handler. InstallMainLoop sets that
 * handler to show the error through the UI services, so a failure with no caller left to catch it
 * still reaches the user.
 */
#include "app/qt/qt_main_loop.h"

#include <algorithm>
#include <limits>

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include "app/editor/command_guard.h"

namespace fw {

namespace {

// Runs a piece of core work inside the event loop.
void RunGuarded(const std::function<void()>& work) {
  try {
    work();
  } catch (...) {
    HandleApplicationException(std::current_exception());
  }
}

class QtMessageTimer : public MessageTimer {
 public:
  explicit QtMessageTimer(std::function<void()> tick) : tick_(std::move(tick)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { RunGuarded(tick_); });
  }

  bool Start(uint32_t interval_ms) override {
    // QTimer takes an int, so a longer interval is capped before the cast: 3000000000 becomes
    // 2147483647 instead of a negative number.
    timer_.start(int(std::min<uint32_t>(interval_ms, uint32_t(std::numeric_limits<int>::max()))));
    return timer_.isActive();
  }
  void Stop() override { timer_.stop(); }

 private:
  std::function<void()> tick_;
  QTimer timer_;  // destroyed first: no tick after the destructor
};

}  // namespace

void QtMainLoop::Post(std::function<void()> work) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return;  // the program is ending; nobody is left to run it
  QMetaObject::invokeMethod(app, [work = std::move(work)] { RunGuarded(work); }, Qt::QueuedConnection);
}

std::unique_ptr<MessageTimer> QtMainLoop::CreateMessageTimer(std::function<void()> tick) {
  return std::make_unique<QtMessageTimer>(std::move(tick));
}

void InstallMainLoop(QtMainLoop& loop, UiServices& ui) {
  SetMainLoop(&loop);
  // The handler holds `ui` by reference, so UninstallMainLoop has to run before `ui` is destroyed.
  SetApplicationExceptionHandler([&ui](std::exception_ptr error) { ShowCommandError(ui, error); });
}

void UninstallMainLoop() {
  SetApplicationExceptionHandler(nullptr);
  SetMainLoop(nullptr);
}

}  // namespace fw
