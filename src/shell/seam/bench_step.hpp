#pragma once
// Benchmark builds (VELTRISCA_BENCH_MARKS): "bench-mark step NAME SECONDS" on standard error when
// a start-up step ends, in wall-clock time so bench/ can set it against the moment it started the
// process. Each name is printed once. In any other build the calls compile to nothing.
#ifdef VELTRISCA_BENCH_MARKS
#include <chrono>
#include <cstdio>
#include <mutex>
#include <set>
#include <string_view>
#endif

namespace veltrisca::shell {

inline void bench_step([[maybe_unused]] std::string_view name) {
#ifdef VELTRISCA_BENCH_MARKS
  static std::mutex mutex;
  static std::set<std::string_view> printed;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  std::lock_guard lock(mutex);
  if (!printed.insert(name).second) return;
  std::fprintf(stderr, "bench-mark step %.*s %.6f\n", static_cast<int>(name.size()), name.data(),
               std::chrono::duration<double>(now).count());
  std::fflush(stderr);
#endif
}

}  // namespace veltrisca::shell
