#include "shell/runtime.hpp"

#include <algorithm>
#include <thread>

namespace veltrisca::shell {

boost::asio::thread_pool& runtime() {
  // Never destroyed: the process ends with tasks still running, which are abandoned.
  static auto* pool =
      new boost::asio::thread_pool(std::max(2u, std::thread::hardware_concurrency()));
  return *pool;
}

}  // namespace veltrisca::shell
