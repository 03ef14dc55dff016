#include "lib/port_hold.hpp"

#include <mutex>
#include <set>
#include <utility>

namespace veltrisca {

std::expected<void, std::string> hold_loopback_port(std::uint16_t port) {
  // What this process holds, for the rest of its life. The lock keeps two launch_app calls
  // running at once from binding the same address twice.
  static std::mutex mutex;
  static std::set<std::pair<Loopback, std::uint16_t>> held;
  const std::lock_guard lock(mutex);
  for (const auto address : {Loopback::ipv4, Loopback::ipv6}) {
    if (held.contains({address, port})) continue;
    const auto bound = bind_loopback(address, port);
    if (!bound) return std::unexpected(std::string(port_hold_failed_prefix) + bound.error());
    // in_use: a listener, whose owner the caller has checked, or a socket bound without
    // listening, such as the hold of this user's earlier launcher on Windows (on Linux the
    // user's launchers share theirs). no_address: nothing can be reached there either.
    if (bound->outcome == BindOutcome::held) held.insert({address, port});
  }
  return {};
}

}  // namespace veltrisca
