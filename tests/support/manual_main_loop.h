// Test stand-ins for the main thread and the timer's clock: a main loop whose
// queued work and message timers run only when the test says so (the test's
// own thread plays the main thread), and a clock that moves only when the
// test advances it. With both, timer tests need no real time to pass.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/main_thread.h"
#include "playback/anim_timer.h"

namespace fw::test {

class ManualMainLoop : public MainLoop {
 public:
  void Post(std::function<void()> work) override;
  std::unique_ptr<MessageTimer> CreateMessageTimer(std::function<void()> tick) override;

  // Runs the queued work in the calling thread, including work queued while
  // it runs, until the queue is empty. Returns how many items ran.
  int RunPending();
  // Waits (real time, at most `timeout`) until some work is queued.
  bool WaitForWork(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  size_t PendingCount();

  // Message timers: how many are running, the period of the last started
  // one, and one round of ticks of every running timer.
  int RunningTimers();
  uint32_t LastTimerInterval();
  void FireMessageTimers();
  // Makes Start refuse new timers, as a system out of timers does.
  bool refuse_timers = false;

 private:
  class Timer;
  friend class Timer;

  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> queue_;
  std::vector<Timer*> timers_;
  uint32_t last_interval_ = 0;
};

class ManualClock : public TimerClock {
 public:
  int64_t NowMs() override { return now_.load(); }
  void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                 int64_t deadline_ms) override;
  void AddWaker(const void* key, std::function<void()> wake) override;
  void RemoveWaker(const void* key) override;

  // Moves the time on and wakes every sleeper.
  void Advance(int64_t ms);
  // Waits (real time, at most `timeout`) until a thread sleeps in WaitUntil
  // and gives that sleep's deadline; -1 on timeout.
  int64_t WaitForSleeper(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // The same for a sleep begun after the clock last moved: the sleeper has
  // seen the time as it is now and found its deadline still ahead, so
  // nothing is due until the clock moves again. -1 on timeout.
  int64_t WaitForSleeperAtNow(std::chrono::milliseconds timeout = std::chrono::seconds(10));

 private:
  std::atomic<int64_t> now_{0};
  // Counts the moves of the clock; a sleep records the count it began at.
  int64_t moves_ = 0;
  int64_t sleeper_moves_ = -1;
  std::mutex wakers_mutex_;
  std::map<const void*, std::function<void()>> wakers_;
  std::mutex sleepers_mutex_;
  std::condition_variable sleepers_changed_;
  int sleepers_ = 0;
  int64_t last_deadline_ = 0;
};

// Polls pred (real time, at most `timeout`); true once it holds.
bool WaitFor(const std::function<bool()>& pred,
             std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace fw::test
