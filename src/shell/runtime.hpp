#pragma once
// The shared multi-threaded asynchronous run time every command task runs on.
#include <boost/asio/awaitable.hpp>

namespace boost::asio {
class thread_pool;
}

namespace veltrisca::shell {

boost::asio::thread_pool& runtime();

// Starts the task and lets go of it: nothing waits for it, cancels it or records it.
void spawn_detached(boost::asio::awaitable<void> task);

}  // namespace veltrisca::shell
