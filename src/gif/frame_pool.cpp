/*
 * Runs queued jobs on worker threads, oldest first. One mutex guards the queue and the stop flag,
 * and idle workers sleep on the condition variable.
 */
#include "gif/frame_pool.h"

#include <algorithm>

namespace fw {

// hardware_concurrency may return 0 when the count is unknown.
int FramePool::CoreCount() { return int(std::max(1u, std::thread::hardware_concurrency())); }

FramePool::FramePool(int threads) : threads_(threads <= 0 ? CoreCount() : threads) {
  if (threads_ > 1) {
    workers_.reserve(size_t(threads_));
    for (int i = 0; i < threads_; ++i) workers_.emplace_back([this] { Work(); });
  }
}

FramePool::~FramePool() {
  {
    // Without the lock, a worker that has just tested the flag could miss the wake-up and block
    // join forever.
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void FramePool::Enqueue(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(job));
  }
  ready_.notify_one();
}

void FramePool::Work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and nothing left to run
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs unlocked, so other workers and Enqueue need not wait for it.
    job();  // a packaged task: its exception goes to its future
  }
}

}  // namespace fw
