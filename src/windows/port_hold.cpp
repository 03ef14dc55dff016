#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include "lib/port_hold.hpp"
#include "shell/system/system_message.hpp"

namespace veltrisca {

std::expected<LoopbackBind, std::string> bind_loopback(Loopback address, std::uint16_t port) {
  // Counted by the system and never undone: the socket lives as long as the process.
  static const int started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data);
  }();
  if (started != 0) return std::unexpected(shell::os_error_text(started));
  const bool ipv6 = address == Loopback::ipv6;
  const SOCKET socket = ::WSASocketW(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr,
                                     0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (socket == INVALID_SOCKET) {
    const int error = ::WSAGetLastError();
    if (error == WSAEAFNOSUPPORT) return LoopbackBind{BindOutcome::no_address};  // no IPv6 stack
    return std::unexpected(shell::os_error_text(error));
  }
  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  v4.sin_port = htons(port);
  v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  v6.sin6_port = htons(port);
  v6.sin6_addr = in6addr_loopback;
  // Without it, a socket that sets SO_REUSEADDR may bind the same address and take its
  // connections once it listens.
  const BOOL on = TRUE;
  const bool bound =
      ::setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
                   sizeof on) == 0 &&
      (ipv6 ? ::bind(socket, reinterpret_cast<const sockaddr*>(&v6), sizeof v6)
            : ::bind(socket, reinterpret_cast<const sockaddr*>(&v4), sizeof v4)) == 0;
  if (bound) return LoopbackBind{BindOutcome::held, static_cast<std::uintptr_t>(socket)};
  const int error = ::WSAGetLastError();
  ::closesocket(socket);
  // WSAEACCES: another process holds it with SO_EXCLUSIVEADDRUSE.
  if (error == WSAEADDRINUSE || error == WSAEACCES) return LoopbackBind{BindOutcome::in_use};
  if (error == WSAEADDRNOTAVAIL) return LoopbackBind{BindOutcome::no_address};
  return std::unexpected(shell::os_error_text(error));
}

}  // namespace veltrisca
