// The core's main thread on Qt: work posted from any thread runs in the GUI
// thread's event loop, and message timers are QTimers of that loop.
#pragma once

#include <functional>
#include <memory>

#include "app/editor/ui_services.h"
#include "platform/main_thread.h"

namespace fw {

class QtMainLoop : public MainLoop {
 public:
  // Queues work to the application object's thread (the GUI thread) and
  // returns at once. An error that leaves the work goes to the
  // application's error handling; none reaches Qt's event loop.
  void Post(std::function<void()> work) override;
  std::unique_ptr<MessageTimer> CreateMessageTimer(std::function<void()> tick) override;
};

// Installs `loop` as the core's main loop and shows errors that no command
// caught (a failed timer tick, say) in `ui`'s error box. Both must outlive
// every animator; UninstallMainLoop undoes it.
void InstallMainLoop(QtMainLoop& loop, UiServices& ui);
void UninstallMainLoop();

}  // namespace fw
