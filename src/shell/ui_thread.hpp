#pragma once
// The one way from any thread to the UI thread. Posts and never waits, so no worker can
// deadlock against the UI thread.
#include <chrono>
#include <functional>

namespace veltrisca::shell {

// False once the event loop has ended; the job is then dropped.
bool post_to_ui(std::move_only_function<void()> job);

// The same, run no sooner than `delay` from now.
bool post_to_ui_after(std::chrono::milliseconds delay, std::move_only_function<void()> job);

}  // namespace veltrisca::shell
