#include "shell/runtime.hpp"

#include <algorithm>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/thread_pool.hpp>

namespace veltrisca::shell {

boost::asio::thread_pool& runtime() {
  // Never destroyed: the process ends with tasks still running, which are abandoned.
  static auto* pool =
      new boost::asio::thread_pool(std::max(2u, std::thread::hardware_concurrency()));
  return *pool;
}

void spawn_detached(boost::asio::awaitable<void> task) {
  boost::asio::co_spawn(runtime(), std::move(task), boost::asio::detached);
}

}  // namespace veltrisca::shell
