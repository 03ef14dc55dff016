#pragma once
// The shared multi-threaded asynchronous run time every command task runs on.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/thread_pool.hpp>

namespace veltrisca::shell {

boost::asio::thread_pool& runtime();

// Starts the task and lets go of it: nothing waits for it, cancels it or records it.
inline void spawn_detached(boost::asio::awaitable<void> task) {
  boost::asio::co_spawn(runtime(), std::move(task), boost::asio::detached);
}

}  // namespace veltrisca::shell
