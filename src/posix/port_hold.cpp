#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "lib/port_hold.hpp"
#include "shell/system/system_message.hpp"

namespace veltrisca {

std::expected<LoopbackBind, std::string> bind_loopback(Loopback address, std::uint16_t port) {
  const bool ipv6 = address == Loopback::ipv6;
  const int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    if (errno == EAFNOSUPPORT) return LoopbackBind{BindOutcome::no_address};  // no IPv6 stack
    return std::unexpected(shell::os_error_text(errno));
  }
  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  v4.sin_port = htons(port);
  v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  v6.sin6_port = htons(port);
  v6.sin6_addr = in6addr_loopback;
  // SO_REUSEPORT, not SO_REUSEADDR: the kernel lets only sockets of the same user that set it
  // share the address, so the user's next launcher holds it too while other accounts get
  // EADDRINUSE with either option.
  const int on = 1;
  const bool bound =
      ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) == 0 &&
      (ipv6 ? ::bind(fd, reinterpret_cast<const sockaddr*>(&v6), sizeof v6)
            : ::bind(fd, reinterpret_cast<const sockaddr*>(&v4), sizeof v4)) == 0;
  if (bound) return LoopbackBind{BindOutcome::held, static_cast<std::uintptr_t>(fd)};
  const int error = errno;
  ::close(fd);
  if (error == EADDRINUSE) return LoopbackBind{BindOutcome::in_use};
  if (error == EADDRNOTAVAIL) return LoopbackBind{BindOutcome::no_address};
  return std::unexpected(shell::os_error_text(error));
}

}  // namespace veltrisca
