#include "shell/system/stack_thread.hpp"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

// Uses about `frames` × 64 KiB of stack; the buffer is read after the call so that no frame can
// be dropped.
int deep(int frames) {
  volatile char buffer[64 * 1024];
  buffer[0] = static_cast<char>(frames);
  buffer[sizeof buffer - 1] = 1;
  if (frames == 0) return buffer[0];
  return deep(frames - 1) + buffer[sizeof buffer - 1];
}

// 6 MiB of stack: more than a thread gets by default on Windows (1 MiB), less than the 8 MiB
// the configuration thread is given.
TEST(StackThread, JobRunsOnTheStackItAskedFor) {
  int result = -1;
  const auto ran = veltrisca::shell::run_on_thread_with_stack(
      8 * 1024 * 1024, [&result] { result = deep(96); });
  ASSERT_TRUE(ran.has_value()) << ran.error();
  EXPECT_EQ(result, 96);
}

}  // namespace
