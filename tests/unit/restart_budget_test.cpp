#include "shell/system/restart_budget.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace veltrisca::shell {
namespace {

using namespace std::chrono_literals;

// Each case: when the browser died (from a start), and which restarts are allowed.
TEST(RestartBudget, AtMostThreeRestartsWithinAnyMinute) {
  struct Case {
    const char* what;
    std::vector<std::chrono::milliseconds> deaths;
    std::vector<bool> allowed;
  };
  const std::vector<Case> cases = {
      {"three at once, then a fourth", {0ms, 0ms, 0ms, 0ms}, {true, true, true, false}},
      {"the fourth just inside the minute",
       {0ms, 10s, 20s, 59999ms}, {true, true, true, false}},
      {"the fourth a minute after the first", {0ms, 10s, 20s, 60s}, {true, true, true, true}},
      {"a refused one is not counted",
       {0ms, 1s, 2s, 3s, 60s, 61s, 62s}, {true, true, true, false, true, true, true}},
      {"spread out, never refused",
       {0ms, 30s, 60s, 90s, 120s, 150s}, {true, true, true, true, true, true}},
      {"the window slides", {0ms, 30s, 50s, 70s, 75s}, {true, true, true, true, false}},
  };
  const auto start = RestartBudget::Clock::time_point{} + std::chrono::hours(1);
  for (const auto& c : cases) {
    RestartBudget budget;
    std::vector<bool> got;
    for (const auto death : c.deaths) got.push_back(budget.take(start + death));
    EXPECT_EQ(got, c.allowed) << c.what;
  }
}

}  // namespace
}  // namespace veltrisca::shell
