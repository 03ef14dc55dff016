#pragma once
// The tests' own UI thread.
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "shell/seam/platform.hpp"

namespace veltrisca::test {

using shell::Job;
using Clock = std::chrono::steady_clock;

// A UI thread: runs posted jobs one at a time, in order of due time and then of posting.
class UiLoop {
 public:
  UiLoop() : thread_([this] { run(); }) {}
  ~UiLoop() { stop(); }

  bool post_after(std::chrono::milliseconds delay, Job job) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return false;
      jobs_.emplace(std::pair(Clock::now() + delay, next_++), std::move(job));
    }
    changed_.notify_all();
    return true;
  }

  // Runs `job` on the UI thread and waits for it.
  template <typename F>
  auto call(F job) -> decltype(job()) {
    std::packaged_task<decltype(job())()> task(std::move(job));
    auto result = task.get_future();
    if (!post_after({}, [&task] { task(); })) throw std::runtime_error("the loop has stopped");
    return result.get();
  }

  // Drops the jobs not run yet (and what they hold) on the calling thread.
  void stop() {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
    jobs_.clear();
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      if (jobs_.empty()) {
        changed_.wait(lock);
        continue;
      }
      const auto first = jobs_.begin();
      if (first->first.first > Clock::now()) {
        changed_.wait_until(lock, first->first.first);
        continue;
      }
      Job job = std::move(first->second);
      jobs_.erase(first);
      lock.unlock();
      job();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::pair<Clock::time_point, std::uint64_t>, Job> jobs_;
  std::uint64_t next_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace veltrisca::test
