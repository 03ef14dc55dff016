#pragma once
// How often a web engine whose browser process died is started again: a runtime that keeps
// dying would otherwise make new environments forever. At most `restarts` within any `span`;
// the one past that is refused, and the launcher ends with its start-up report instead.
#include <chrono>
#include <cstddef>
#include <deque>

namespace veltrisca::shell {

class RestartBudget {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t restarts = 3;
  static constexpr std::chrono::minutes span{1};

  // Whether a restart may be made at `now`; an allowed one is counted.
  bool take(Clock::time_point now) {
    while (!recent_.empty() && now - recent_.front() >= span) recent_.pop_front();
    if (recent_.size() >= restarts) return false;
    recent_.push_back(now);
    return true;
  }

 private:
  std::deque<Clock::time_point> recent_;  // the restarts of the last span, oldest first
};

}  // namespace veltrisca::shell
