#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "lib/port_owner.hpp"
#include "shell/system/system_message.hpp"

namespace veltrisca {
namespace {

// The table's listeners with their owners (a uid, always readable); nothing when the table is
// missing, which for IPv6 means a kernel without it.
std::optional<ListenerTable> read_table(bool ipv6) {
  const char* path = ipv6 ? "/proc/net/tcp6" : "/proc/net/tcp";
  errno = 0;
  std::ifstream file(path);
  if (!file) {
    const int error = errno;
    if (ipv6 && error == ENOENT) return std::nullopt;
    return std::unexpected(std::string(path) + ": " + shell::os_error_text(error));
  }
  std::ostringstream text;
  text << file.rdbuf();
  std::vector<OwnedListener> found;
  for (const auto& socket : parse_socket_table(text.str(), ipv6))
    found.push_back({socket, socket.owner == getuid()});
  return found;
}

}  // namespace

std::expected<void, std::string> check_port_owner(std::uint16_t port) {
  auto v4 = read_table(false);
  if (!v4) v4 = std::unexpected(std::string("/proc/net/tcp lipseste"));
  return judge_listeners(port, *v4, read_table(true));
}

}  // namespace veltrisca
