/*
 * Implements a main loop and a clock that act only when a test calls them. Work posted from any
 * thread waits in a queue until the test runs it, and timers are entries in a list that the test
 * ticks by hand. Clock sleepers block on the caller's condition variable and are woken by
 * registered callbacks once the time has been moved. Callbacks run by the loop are called without
 * its mutex, so they can post work or start and stop timers.
 */
#include "support/manual_main_loop.h"

#include <algorithm>
#include <thread>

namespace fw::test {

class ManualMainLoop::Timer : public MessageTimer {
 public:
  Timer(ManualMainLoop& loop, std::function<void()> tick) : loop_(loop), tick_(std::move(tick)) {}
  ~Timer() override { Stop(); }
  bool Start(uint32_t interval_ms) override {
    std::lock_guard<std::mutex> lock(loop_.mutex_);
    if (loop_.refuse_timers) return false;
    loop_.last_interval_ = interval_ms;
    // Starting a running timer again only updates the recorded interval; a second entry would make
    // it tick twice in a round.
    if (std::find(loop_.timers_.begin(), loop_.timers_.end(), this) == loop_.timers_.end()) {
      loop_.timers_.push_back(this);
    }
    return true;
  }
  void Stop() override {
    std::lock_guard<std::mutex> lock(loop_.mutex_);
    loop_.timers_.erase(std::remove(loop_.timers_.begin(), loop_.timers_.end(), this),
                        loop_.timers_.end());
  }
  void Tick() { tick_(); }

 private:
  ManualMainLoop& loop_;
  std::function<void()> tick_;
};

void ManualMainLoop::Post(std::function<void()> work) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(work));
  }
  posted_.notify_all();
}

std::unique_ptr<MessageTimer> ManualMainLoop::CreateMessageTimer(std::function<void()> tick) {
  return std::make_unique<Timer>(*this, std::move(tick));
}

int ManualMainLoop::RunPending() {
  int count = 0;
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (queue_.empty()) return count;
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    // Post takes the same non-recursive mutex, so running the work under the lock would deadlock
    // as soon as it posted more.
    work();
    ++count;
  }
}

bool ManualMainLoop::WaitForWork(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return posted_.wait_for(lock, timeout, [&] { return !queue_.empty(); });
}

size_t ManualMainLoop::PendingCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return queue_.size();
}

int ManualMainLoop::RunningTimers() {
  std::lock_guard<std::mutex> lock(mutex_);
  return int(timers_.size());
}

uint32_t ManualMainLoop::LastTimerInterval() {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_interval_;
}

void ManualMainLoop::FireMessageTimers() {
  std::vector<Timer*> timers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The copy fixes the round: a timer started by one of these ticks waits for the next call.
    timers = timers_;
  }
  for (Timer* t : timers) t->Tick();
}

void ManualClock::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                            int64_t deadline_ms) {
  {
    // The time and the count of moves are read together: a sleep that
    // records a count has seen the time of that count (or a later one).
    std::lock_guard<std::mutex> s(sleepers_mutex_);
    if (now_.load() >= deadline_ms) return;
    ++sleepers_;
    last_deadline_ = deadline_ms;
    sleeper_moves_ = moves_;
  }
  sleepers_changed_.notify_all();
  // The sleep is counted while the caller's mutex is still held, and wait releases that mutex
  // atomically, so a waker that locks it before notifying cannot slip in between. There is no
  // predicate here, so callers must check the time again after returning.
  cv.wait(lock);
  {
    std::lock_guard<std::mutex> s(sleepers_mutex_);
    --sleepers_;
  }
  sleepers_changed_.notify_all();
}

void ManualClock::AddWaker(const void* key, std::function<void()> wake) {
  std::lock_guard<std::mutex> lock(wakers_mutex_);
  wakers_[key] = std::move(wake);
}

void ManualClock::RemoveWaker(const void* key) {
  std::lock_guard<std::mutex> lock(wakers_mutex_);
  wakers_.erase(key);
}

void ManualClock::Advance(int64_t ms) {
  {
    std::lock_guard<std::mutex> s(sleepers_mutex_);
    now_.fetch_add(ms);
    ++moves_;
  }
  // The time has already moved when the wakers run, so a woken thread sees the new value. They run
  // under wakers_mutex_ and must not add or remove wakers themselves.
  std::lock_guard<std::mutex> lock(wakers_mutex_);
  for (auto& [key, wake] : wakers_) wake();
}

int64_t ManualClock::WaitForSleeper(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(sleepers_mutex_);
  if (!sleepers_changed_.wait_for(lock, timeout, [&] { return sleepers_ > 0; })) return -1;
  return last_deadline_;
}

int64_t ManualClock::WaitForSleeperAtNow(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(sleepers_mutex_);
  // A thread just woken by Advance may still be counted in sleepers_. Its recorded count, say 0
  // against a moves_ of 1, keeps that old sleep from passing as a new one.
  if (!sleepers_changed_.wait_for(lock, timeout, [&] { return sleepers_ > 0 && sleeper_moves_ == moves_; })) {
    return -1;
  }
  return last_deadline_;
}

bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

}  // namespace fw::test
