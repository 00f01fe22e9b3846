// TAnimTimer: a timer that calls its OnTimer handler every Interval
// milliseconds. By default it ticks from a worker thread of its own that
// sleeps between ticks and hands each tick to the main thread, waiting until
// the tick has run (so the time from one tick to the next is Interval plus
// the time the tick took); it can also run as a message timer driven by the
// main thread's event loop.
//
// Threads: every property is set in the main thread. The worker never runs
// user code at an arbitrary point of its own: it waits on a condition while
// ticks are not wanted ("suspended"), sleeps on the same condition (so a
// property change or the destructor wakes it), and, with SyncEvent on, posts
// the tick to the main thread and waits for it on that condition too.
// Destroying the timer wakes the worker and joins it at once; no tick runs
// after the destructor has returned.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/main_thread.h"

namespace fw {

class TAnimTimer;

using TTimerEvent = std::function<void(TAnimTimer* sender)>;

enum class TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

// The time source of the worker's sleep, in milliseconds of a monotonic
// clock. The default is the steady clock; tests install a clock they advance
// by hand, so no test waits for real time to pass.
class TimerClock {
 public:
  virtual ~TimerClock() = default;
  virtual int64_t NowMs() = 0;
  // Blocks on cv (lock held by the caller, released while blocked) until
  // notified or until NowMs() reaches deadline_ms. May return early; the
  // caller checks its condition again.
  virtual void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                         int64_t deadline_ms) = 0;
  // A clock whose time moves by other means than the passing of real time
  // calls every registered waker after it moved. The key identifies the
  // registration for RemoveWaker. The steady clock keeps none.
  virtual void AddWaker(const void* key, std::function<void()> wake) { (void)key, (void)wake; }
  virtual void RemoveWaker(const void* key) { (void)key; }
};

TimerClock& SteadyTimerClock();

class TAnimTimer {
 public:
  // loop: the main thread the ticks go to (null: the installed GetMainLoop()
  // at the time of each use); clock: the worker's time (null: the steady
  // clock). Created with Enabled true, Interval 1000, SyncEvent true,
  // Threaded true, ThreadPriority tpNormal and no handler; the worker exists
  // and waits. Nothing ticks until a property change with a handler assigned.
  explicit TAnimTimer(MainLoop* loop = nullptr, TimerClock* clock = nullptr);
  TAnimTimer(const TAnimTimer&) = delete;
  TAnimTimer& operator=(const TAnimTimer&) = delete;
  // Disables the timer, clears the handler, wakes the worker and joins it
  // (returns at once, also in the middle of a 10-second sleep or while a
  // tick waits for the main thread), then releases the message timer. Must
  // not run inside a handler running in the worker thread.
  ~TAnimTimer();
  // What the destructor does, ahead of it: no tick is wanted any more, the
  // worker is woken and joined, the message timer released. Afterwards the
  // timer can still be asked and set, but never ticks. An owner whose ticks
  // use its other members calls this before it lets any of them go, so
  // that a tick running in the worker finds them all alive.
  void Close();

  // Setters: an equal value changes nothing; otherwise the value is stored
  // and the timer's state applied (ApplyTimerState). Interval is
  // milliseconds, 0 meaning no ticks; a change of Interval takes effect from
  // the next sleep. Enabled false stops the worker before its next tick;
  // enabled again, it goes on with the sleep it was in, so the first tick may
  // come sooner than Interval.
  bool Enabled() const;
  void SetEnabled(bool value);
  uint32_t Interval() const;
  void SetInterval(uint32_t value);
  // The wait for the next tick starts again, a whole Interval from now: a
  // sleep left off by Enabled false is not taken up where it stopped. For a
  // pause after which the picture on screen should stay its full time.
  void RestartWait();
  // True: a threaded tick runs in the main thread; false: in the worker.
  // Takes effect at the next tick.
  bool SyncEvent() const;
  void SetSyncEvent(bool value);
  // False: ticks come from a MessageTimer of the main loop instead of the
  // worker. Turning it off raises EOutOfResources "Not enough timers
  // available" when the system refuses the timer (the value stays changed).
  bool Threaded() const;
  void SetThreaded(bool value);
  // Kept for the worker; the platform has no per-thread priorities here, so
  // it is stored only.
  TThreadPriority ThreadPriority() const;
  void SetThreadPriority(TThreadPriority value);
  // Going from unassigned to assigned or back applies the state; replacing
  // one handler by another only stores it.
  bool HasOnTimer() const;
  void SetOnTimer(TTimerEvent handler);

  // Calls OnTimer with this timer as sender when Enabled, the timer is not
  // being destroyed and a handler is assigned; otherwise nothing. Errors of
  // the handler pass on to the caller.
  void FireTimer();

  // Runs method in the main thread and waits for it, when called from the
  // worker thread; an error of the method is raised again in the worker. In
  // any other thread (the main thread, a message-timer tick) the method runs
  // directly. When the timer is destroyed while the worker waits, the wait
  // ends and the method does not run (if it has not yet started).
  void RunSynchronized(const std::function<void()>& method);

  // True in the worker thread of this timer.
  bool InWorkerThread() const;

  // Where the worker stands, for diagnostics and tests: waiting while ticks
  // are not wanted, sleeping toward its next tick, running a tick (or
  // waiting for the main thread to run it), or ended.
  enum class WorkerState { kSuspended, kSleeping, kTicking, kEnded };
  WorkerState State() const;

 private:
  // The lock and condition of the timer, shared with work posted to the main
  // thread so that such work can tell, after the timer is gone, that there
  // is nothing left to do.
  struct Shared {
    std::mutex mutex;
    std::condition_variable cv;
    bool destroying = false;
  };

  void ApplyTimerState();  // with shared_->mutex held
  void WorkerBody();
  bool TicksWanted() const;  // with shared_->mutex held
  void MessageTick();
  MainLoop* Loop() const;

  MainLoop* loop_;
  TimerClock* clock_;
  std::shared_ptr<Shared> shared_;

  // Everything below is guarded by shared_->mutex.
  bool enabled_ = true;
  uint32_t interval_ = 1000;
  bool sync_event_ = true;
  bool threaded_ = true;
  TThreadPriority priority_ = TThreadPriority::tpNormal;
  TTimerEvent on_timer_;

  // The worker: running (not suspended), its SleepInterval, whether it is
  // in a sleep and that sleep's deadline, and where it stands. A suspension
  // in the middle of a sleep keeps the time that was left of it; resumed,
  // the worker goes on with that rest.
  bool worker_running_ = false;
  uint32_t sleep_interval_ = 1000;
  bool sleeping_ = false;
  int64_t sleep_deadline_ = 0;
  int64_t paused_remaining_ = 0;  // of a sleep interrupted by a suspension
  WorkerState state_ = WorkerState::kSuspended;

  std::unique_ptr<MessageTimer> message_timer_;
  // Set by the worker itself as it starts (worker_ is being assigned then).
  std::atomic<std::thread::id> worker_id_{};
  std::thread worker_;
};

}  // namespace fw
