// The main thread as the core sees it: a queue of work run by the main
// thread's event loop, the periodic timers that loop drives (the classic
// system timer of a hidden window), and the application's handling of an
// error that no command caught.
//
// The application installs a MainLoop backed by its event loop; tests
// install one they pump by hand. Nothing in the core paints or touches the
// user interface from another thread: a worker hands its work to the main
// thread through Post and waits on its own condition for the result, so that
// whoever waits can always be woken (for example by the destruction of the
// object it serves) instead of being stuck inside a blocking call.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

namespace fw {

// A periodic timer driven by the main thread's event loop. Destroying it
// stops it; no tick comes after the destructor has returned.
class MessageTimer {
 public:
  virtual ~MessageTimer() = default;
  // (Re)starts the timer: from now on its tick runs in the main thread every
  // interval_ms milliseconds (interval_ms > 0). A running timer restarts with
  // the new period. Returns false when the system refuses a timer.
  virtual bool Start(uint32_t interval_ms) = 0;
  // Stops the ticks; Start may follow.
  virtual void Stop() = 0;
};

class MainLoop {
 public:
  virtual ~MainLoop() = default;

  // Queues work to run in the main thread, in the order of posting, and
  // returns at once. May be called from any thread. Work may run after the
  // poster has lost interest in it: posted work must check that what it
  // touches is still alive.
  virtual void Post(std::function<void()> work) = 0;

  // A stopped timer whose tick runs in the main thread. Called in the main
  // thread.
  virtual std::unique_ptr<MessageTimer> CreateMessageTimer(std::function<void()> tick) = 0;
};

// The installed main loop; null until the application (or a test) installs
// one. The loop must outlive every object that uses it.
void SetMainLoop(MainLoop* loop);
MainLoop* GetMainLoop();

// The application's handling of an error nobody caught (an error box in the
// program). Called in the main thread.
using ApplicationExceptionHandler = std::function<void(std::exception_ptr error)>;
void SetApplicationExceptionHandler(ApplicationExceptionHandler handler);

// Reports an error through the application's handling: nothing for the
// silent EAbort; otherwise the installed handler, or, without one, the
// message written to standard error. Call it in the main thread; from another
// thread use PostApplicationException.
void HandleApplicationException(std::exception_ptr error);
// Hands the report to the main thread through the installed main loop (at
// once when none is installed).
void PostApplicationException(std::exception_ptr error);

}  // namespace fw
