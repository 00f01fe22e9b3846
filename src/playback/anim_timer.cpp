/*
 * Calls a handler periodically, driven either by a worker thread sleeping on a condition variable
 * or by a message timer of the main loop. Setters store their value under the shared mutex and
 * call ApplyTimerState where the driver is affected; it picks the driver and wakes the worker,
 * which reads the fields again. Both drivers end in FireTimer, which runs the handler with the
 * mutex released. Work posted to the main loop holds the Shared block itself, so it can still see
 * the destroying flag once the timer is gone.
 */
#include "playback/anim_timer.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/errors.h"

namespace fw {

namespace {

class SteadyClock : public TimerClock {
 public:
  int64_t NowMs() override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }
  void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                 int64_t deadline_ms) override {
    using namespace std::chrono;
    // The deadline counts from the same steady_clock epoch that NowMs uses, so it converts
    // straight back to a time point.
    cv.wait_until(lock, steady_clock::time_point(milliseconds(deadline_ms)));
  }
};

}  // namespace

TimerClock& SteadyTimerClock() {
  static SteadyClock clock;
  return clock;
}

TAnimTimer::TAnimTimer(MainLoop* loop, TimerClock* clock)
    : loop_(loop), clock_(clock != nullptr ? clock : &SteadyTimerClock()),
      shared_(std::make_shared<Shared>()) {
  std::weak_ptr<Shared> weak = shared_;
  // The waker holds only a weak reference, so a late call does nothing. It takes the mutex before
  // notifying, so the wake cannot fall between the worker's look at the clock and its wait.
  clock_->AddWaker(this, [weak] {
    if (auto shared = weak.lock()) {
      std::lock_guard<std::mutex> lock(shared->mutex);
      shared->cv.notify_all();
    }
  });
  // Started last, because the worker uses the mutex, the clock and the state fields at once.
  worker_ = std::thread([this] { WorkerBody(); });
}

TAnimTimer::~TAnimTimer() { Close(); }

// The flags change under the mutex, so the worker cannot check them and then miss the
// notification. The join needs the mutex free, since the worker takes it again to leave its wait.
// On a second call the thread is no longer joinable.
void TAnimTimer::Close() {
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    enabled_ = false;
    on_timer_ = nullptr;
    worker_running_ = false;
    shared_->destroying = true;
  }
  shared_->cv.notify_all();
  if (worker_.joinable()) {
    if (worker_.get_id() == std::this_thread::get_id()) {
      worker_.detach();  // contract broken (destroyed from its own worker); do not deadlock
    } else {
      worker_.join();
    }
  }
  clock_->RemoveWaker(this);
  message_timer_.reset();
}

MainLoop* TAnimTimer::Loop() const { return loop_ != nullptr ? loop_ : GetMainLoop(); }

bool TAnimTimer::Enabled() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return enabled_;
}

void TAnimTimer::SetEnabled(bool value) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  if (value == enabled_) return;
  enabled_ = value;
  ApplyTimerState();
}

uint32_t TAnimTimer::Interval() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return interval_;
}

void TAnimTimer::SetInterval(uint32_t value) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  if (value == interval_) return;
  interval_ = value;
  ApplyTimerState();
}

void TAnimTimer::RestartWait() {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  if (shared_->destroying) return;
  // With the old sleep forgotten, a suspended worker starts a whole interval when it resumes. One
  // asleep now gets a new deadline: 700 ms into a 1000 ms sleep, the tick is again 1000 ms away,
  // not 300.
  paused_remaining_ = 0;
  sleeping_ = false;
  if (worker_running_ && state_ == WorkerState::kSleeping) {
    sleeping_ = true;
    sleep_deadline_ = clock_->NowMs() + int64_t(sleep_interval_);
    shared_->cv.notify_all();
  }
  if (!threaded_ && message_timer_ && TicksWanted()) {
    message_timer_->Stop();
    if (!message_timer_->Start(interval_)) throw EOutOfResources();
  }
}

bool TAnimTimer::SyncEvent() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return sync_event_;
}

void TAnimTimer::SetSyncEvent(bool value) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  sync_event_ = value;
}

bool TAnimTimer::Threaded() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return threaded_;
}

void TAnimTimer::SetThreaded(bool value) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  if (value == threaded_) return;
  threaded_ = value;
  ApplyTimerState();
}

TThreadPriority TAnimTimer::ThreadPriority() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return priority_;
}

void TAnimTimer::SetThreadPriority(TThreadPriority value) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  if (value == priority_) return;
  priority_ = value;
  if (threaded_) ApplyTimerState();
}

bool TAnimTimer::HasOnTimer() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return static_cast<bool>(on_timer_);
}

void TAnimTimer::SetOnTimer(TTimerEvent handler) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  const bool had = static_cast<bool>(on_timer_);
  on_timer_ = std::move(handler);
  // Only gaining or losing a handler changes TicksWanted; a replacement is picked up by the next
  // FireTimer.
  if (had != static_cast<bool>(on_timer_)) ApplyTimerState();
}

bool TAnimTimer::TicksWanted() const { return interval_ != 0 && enabled_ && on_timer_; }

void TAnimTimer::ApplyTimerState() {
  if (shared_->destroying) return;
  if (threaded_) {
    message_timer_.reset();
    // Suspending and resuming happen under one lock: the worker sees only
    // the final state, and a sleep it was in keeps its deadline.
    const bool was_running = worker_running_;
    const bool wanted = TicksWanted();
    sleep_interval_ = interval_;
    // Suspending stores the rest of the sleep and resuming counts it from the new time: deadline
    // 5000 suspended at 4300 leaves 700, and resuming at 9000 gives 9700. If the worker keeps
    // running, the deadline stays, so a new interval counts from the next sleep.
    if (sleeping_ && was_running && !wanted) {
      paused_remaining_ = std::max<int64_t>(0, sleep_deadline_ - clock_->NowMs());
    } else if (sleeping_ && !was_running && wanted) {
      sleep_deadline_ = clock_->NowMs() + paused_remaining_;
    }
    worker_running_ = wanted;
    shared_->cv.notify_all();
    return;
  }
  // The rest is kept and sleeping_ stays set, so switching back to the worker takes up this sleep.
  if (sleeping_ && worker_running_) {
    paused_remaining_ = std::max<int64_t>(0, sleep_deadline_ - clock_->NowMs());
  }
  worker_running_ = false;
  shared_->cv.notify_all();
  if (!message_timer_) {
    MainLoop* loop = Loop();
    // Without a loop there is nothing to create a timer from, which is an error only if ticks are
    // wanted.
    if (loop == nullptr) {
      if (TicksWanted()) throw EOutOfResources();
      return;
    }
    message_timer_ = loop->CreateMessageTimer([this] { MessageTick(); });
  } else {
    message_timer_->Stop();
  }
  if (TicksWanted() && !message_timer_->Start(interval_)) throw EOutOfResources();
}

void TAnimTimer::MessageTick() {
  try {
    FireTimer();
  } catch (...) {
    HandleApplicationException(std::current_exception());
  }
}

void TAnimTimer::FireTimer() {
  TTimerEvent handler;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    if (!enabled_ || shared_->destroying || !on_timer_) return;
    // Calling a copy lets the handler use this timer's setters, which lock the same mutex, and
    // even replace itself while it runs.
    handler = on_timer_;
  }
  handler(this);
}

// Needs no lock, as the id is atomic; until the worker stores it, it equals no running thread's
// id.
bool TAnimTimer::InWorkerThread() const { return std::this_thread::get_id() == worker_id_.load(); }

TAnimTimer::WorkerState TAnimTimer::State() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return state_;
}

void TAnimTimer::RunSynchronized(const std::function<void()>& method) {
  MainLoop* loop = Loop();
  // Outside the worker the method runs directly: a main thread that posted to itself and waited
  // would block forever.
  if (!InWorkerThread() || loop == nullptr) {
    method();
    return;
  }
  struct Call {
    bool done = false;
    std::exception_ptr error;
  };
  auto call = std::make_shared<Call>();
  std::shared_ptr<Shared> shared = shared_;
  {
    std::lock_guard<std::mutex> lock(shared->mutex);
    if (shared->destroying) return;
  }
  // The method is copied: the worker may stop waiting (the timer being
  // destroyed) while the main thread still runs it.
  loop->Post([shared, call, method] {
    {
      std::lock_guard<std::mutex> lock(shared->mutex);
      if (shared->destroying) {
        call->done = true;
        shared->cv.notify_all();
        return;
      }
    }
    try {
      method();
    } catch (...) {
      call->error = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(shared->mutex);
    call->done = true;
    shared->cv.notify_all();
  });
  std::unique_lock<std::mutex> lock(shared->mutex);
  // Ending the wait on destroying lets Close join the worker even when the main thread, busy in
  // Close, cannot run the posted call.
  shared->cv.wait(lock, [&] { return call->done || shared->destroying; });
  if (call->done && call->error) {
    // Taken out of the call: the last reference to the error is then this
    // thread's, and it ends here.
    std::exception_ptr error = std::move(call->error);
    lock.unlock();
    std::rethrow_exception(error);
  }
}

// The mutex is held throughout, except inside the waits and during a tick.
void TAnimTimer::WorkerBody() {
  worker_id_.store(std::this_thread::get_id());
  std::unique_lock<std::mutex> lock(shared_->mutex);
  for (;;) {
    state_ = WorkerState::kSuspended;
    shared_->cv.wait(lock, [&] { return shared_->destroying || worker_running_; });
    if (shared_->destroying) break;
    // A sleep that was interrupted keeps the deadline ApplyTimerState gave it; otherwise a whole
    // interval starts here.
    if (!sleeping_) {
      sleeping_ = true;
      sleep_deadline_ = clock_->NowMs() + int64_t(sleep_interval_);
    }
    state_ = WorkerState::kSleeping;
    // Checked in a loop because WaitUntil may return early and RestartWait may have moved the
    // deadline.
    while (!shared_->destroying && worker_running_ && clock_->NowMs() < sleep_deadline_) {
      clock_->WaitUntil(lock, shared_->cv, sleep_deadline_);
    }
    if (shared_->destroying) break;
    if (!worker_running_) continue;  // suspended in the middle of the sleep: it goes on later
    // Cleared before the tick, so a suspension during it stores no rest and the next sleep is a
    // whole interval.
    sleeping_ = false;
    if (!enabled_) continue;
    const bool sync = sync_event_;
    state_ = WorkerState::kTicking;
    // FireTimer and RunSynchronized lock this mutex themselves.
    lock.unlock();
    std::exception_ptr error;
    try {
      if (sync) {
        RunSynchronized([this] { FireTimer(); });
      } else {
        FireTimer();
      }
    } catch (...) {
      error = std::current_exception();
    }
    if (error) {
      // Reported in the main thread, as the other tick paths do; ticking
      // goes on. The error is handed over whole: this thread keeps no
      // reference to it.
      if (MainLoop* loop = Loop()) {
        loop->Post([error = std::move(error)] { HandleApplicationException(error); });
      } else {
        HandleApplicationException(std::move(error));
      }
    }
    lock.lock();
  }
  state_ = WorkerState::kEnded;
}

}  // namespace fw
