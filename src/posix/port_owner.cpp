#include <unistd.h>

#include <fstream>
#include <sstream>

#include "lib/port_owner.hpp"

namespace veltrisca {

std::expected<void, std::string> check_port_owner(std::uint16_t port) {
  const uid_t me = getuid();
  for (const bool ipv6 : {false, true}) {
    const char* path = ipv6 ? "/proc/net/tcp6" : "/proc/net/tcp";
    std::ifstream file(path);
    if (!file) {
      if (ipv6) continue;  // a kernel without IPv6 has no such table, and no ::1 to go to
      return std::unexpected(std::string(port_owner_unknown_prefix) + path + " lipseste");
    }
    std::ostringstream text;
    text << file.rdbuf();
    for (const auto& socket : parse_socket_table(text.str(), ipv6))
      if (socket.port == port && reaches_localhost(socket) && socket.owner != me)
        return std::unexpected(std::string(port_of_other_user_text));
  }
  return {};
}

}  // namespace veltrisca
