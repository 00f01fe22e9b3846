/*
 * Holds the process-wide main loop pointer and error handler, and brings uncaught errors to that
 * handler. PostApplicationException wraps the error in work for the loop, which later runs
 * HandleApplicationException; with no loop installed, the report happens at once on the calling
 * thread.
 */
#include "platform/main_thread.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "platform/errors.h"

namespace fw {

namespace {

std::atomic<MainLoop*> g_loop{nullptr};

std::mutex& HandlerMutex() {
  static std::mutex m;
  return m;
}

ApplicationExceptionHandler& Handler() {
  static ApplicationExceptionHandler handler;
  return handler;
}

}  // namespace

void SetMainLoop(MainLoop* loop) { g_loop.store(loop); }

MainLoop* GetMainLoop() { return g_loop.load(); }

void SetApplicationExceptionHandler(ApplicationExceptionHandler handler) {
  std::lock_guard<std::mutex> lock(HandlerMutex());
  Handler() = std::move(handler);
}

void HandleApplicationException(std::exception_ptr error) {
  if (!error) return;
  try {
    // An exception_ptr does not reveal its type, so it is rethrown here just to sort out EAbort.
    std::rethrow_exception(error);
  } catch (const EAbort&) {
    return;
  } catch (...) {
  }
  ApplicationExceptionHandler handler;
  {
    // Copied under the lock but called after its release, so a handler that installs another one
    // does not deadlock on this non-recursive mutex.
    std::lock_guard<std::mutex> lock(HandlerMutex());
    handler = Handler();
  }
  if (handler) {
    handler(error);
    return;
  }
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "Unknown error\n");
  }
}

void PostApplicationException(std::exception_ptr error) {
  MainLoop* loop = GetMainLoop();
  if (loop == nullptr) {
    HandleApplicationException(error);
    return;
  }
  // The captured exception_ptr shares ownership, keeping the exception alive until the work runs.
  loop->Post([error] { HandleApplicationException(error); });
}

}  // namespace fw
