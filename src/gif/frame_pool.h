// A small pool of threads for the writer's per-frame work (reduction and LZW
// encoding), with results taken back in frame order by the caller.
//
// Tasks are independent and deterministic, so the file written is the same
// whatever the number of threads; with one thread a task runs on the caller
// at submission, which is the serial writer. The pool never decides how much
// is in flight: the caller keeps a window of a few frames per thread, so
// memory stays bounded however long the animation.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace fw {

class FramePool {
 public:
  // threads <= 0: one per core (hardware concurrency, at least 1).
  explicit FramePool(int threads);
  FramePool(const FramePool&) = delete;
  FramePool& operator=(const FramePool&) = delete;
  // Runs what is still queued, then joins.
  ~FramePool();

  int Threads() const { return threads_; }
  // Frames a caller should keep in flight at most: a few per thread.
  size_t Window() const { return size_t(threads_) * 2 + 1; }

  // The number of threads FramePool(0) starts.
  static int CoreCount();

  template <class F>
  auto Submit(F task) -> std::future<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto job = std::make_shared<std::packaged_task<R()>>(std::move(task));
    std::future<R> result = job->get_future();
    if (workers_.empty()) {
      (*job)();
    } else {
      Enqueue([job] { (*job)(); });
    }
    return result;
  }

 private:
  void Enqueue(std::function<void()> job);
  void Work();

  int threads_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
};

}  // namespace fw
