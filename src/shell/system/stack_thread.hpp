#pragma once
// A thread with a stack of a chosen size, which std::thread cannot give.
#include <cstddef>
#include <expected>
#include <functional>
#include <string>

namespace veltrisca::shell {

// Runs `job` on a new thread with a stack of `stack_size` bytes and waits until it has ended.
// Fails with the system's description when the thread cannot be created. `job` must not throw.
std::expected<void, std::string> run_on_thread_with_stack(std::size_t stack_size,
                                                          std::move_only_function<void()> job);

}  // namespace veltrisca::shell
