#include "lib/port_hold.hpp"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#endif

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using veltrisca::BindOutcome;
using veltrisca::Loopback;

tcp::endpoint loopback(Loopback address, std::uint16_t port) {
  if (address == Loopback::ipv6) return {asio::ip::address_v6::loopback(), port};
  return {asio::ip::address_v4::loopback(), port};
}

// A port the system just handed out and took back: free on the loopback addresses.
std::uint16_t unused_port() {
  asio::io_context io;
  tcp::acceptor probe(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  return probe.local_endpoint().port();
}

// What a server that asks to reuse the address does: whether it can bind there and listen.
// (The same user here; the end-to-end tests run it as another account.)
bool taken_by_socket_reusing_the_address(const tcp::endpoint& endpoint) {
  asio::io_context io;
  tcp::acceptor server(io);
  boost::system::error_code error;
  server.open(endpoint.protocol(), error);
  if (!error) server.set_option(asio::socket_base::reuse_address(true), error);
  if (!error) server.bind(endpoint, error);
  if (!error) server.listen(asio::socket_base::max_listen_connections, error);
  return !error;
}

bool inherited_by_children(std::uintptr_t socket) {
#ifdef _WIN32
  DWORD flags = 0;
  EXPECT_TRUE(GetHandleInformation(reinterpret_cast<HANDLE>(socket), &flags));
  return (flags & HANDLE_FLAG_INHERIT) != 0;
#else
  return (fcntl(static_cast<int>(socket), F_GETFD) & FD_CLOEXEC) == 0;
#endif
}

#ifdef _WIN32
// Wine keeps this option but does not act on it (the one case where it differs from a plain
// bind, another socket's wildcard bind, still succeeds there), so it is read back.
bool exclusive(std::uintptr_t socket) {
  BOOL value = FALSE;
  int size = sizeof value;
  EXPECT_EQ(getsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                       reinterpret_cast<char*>(&value), &size), 0);
  return value != FALSE;
}
#endif

bool accepts_connections(const tcp::endpoint& endpoint) {
  asio::io_context io;
  tcp::socket client(io);
  boost::system::error_code error;
  client.connect(endpoint, error);
  return !error;
}

std::size_t open_handles() {
#ifdef _WIN32
  DWORD count = 0;
  EXPECT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &count));
  return count;
#else
  const auto fds = std::filesystem::directory_iterator("/proc/self/fd");
  return static_cast<std::size_t>(std::distance(begin(fds), end(fds)));
#endif
}

TEST(PortHold, AHeldAddressKeepsOutAServerThatReusesAddressesAndRefusesConnections) {
  for (const auto address : {Loopback::ipv4, Loopback::ipv6}) {
    SCOPED_TRACE(address == Loopback::ipv6 ? "::1" : "127.0.0.1");
    asio::io_context io;
    // The control: a hold that itself asks to reuse the address is taken over.
    const auto weak_endpoint = loopback(address, unused_port());
    tcp::acceptor weak_hold(io);
    boost::system::error_code error;
    weak_hold.open(weak_endpoint.protocol(), error);
    if (error) {
      ASSERT_EQ(address, Loopback::ipv6) << error.message();
      continue;  // no IPv6 here
    }
    weak_hold.set_option(asio::socket_base::reuse_address(true));
    weak_hold.bind(weak_endpoint, error);
    if (error == boost::system::errc::address_not_available) continue;  // no ::1 here
    ASSERT_FALSE(error) << error.message();
    EXPECT_TRUE(taken_by_socket_reusing_the_address(weak_endpoint));

    const auto endpoint = loopback(address, unused_port());
    const auto bound = veltrisca::bind_loopback(address, endpoint.port());
    ASSERT_TRUE(bound.has_value()) << bound.error();
    ASSERT_EQ(bound->outcome, BindOutcome::held);
    EXPECT_FALSE(taken_by_socket_reusing_the_address(endpoint));
    EXPECT_FALSE(accepts_connections(endpoint));
    EXPECT_FALSE(inherited_by_children(bound->socket));
#ifdef _WIN32
    EXPECT_TRUE(exclusive(bound->socket));
#endif
  }
}

TEST(PortHold, ASecondCallKeepsItsHoldAndAnAddressInUseIsNoFailure) {
  asio::io_context io;
  // The web UI listens on 127.0.0.1: that address is in use, ::1 is held.
  tcp::acceptor web_ui(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  const auto port = web_ui.local_endpoint().port();
  const auto first = veltrisca::hold_loopback_port(port);
  ASSERT_TRUE(first.has_value()) << first.error();
  const auto handles = open_handles();
  const auto second = veltrisca::hold_loopback_port(port);
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_EQ(open_handles(), handles);  // nothing bound again
  EXPECT_TRUE(accepts_connections(web_ui.local_endpoint()));

  // Another launcher of this user holds both addresses already (here, the same process).
  const auto other_port = unused_port();
  for (const auto address : {Loopback::ipv4, Loopback::ipv6}) {
    const auto earlier = veltrisca::bind_loopback(address, other_port);
    ASSERT_TRUE(earlier.has_value()) << earlier.error();
  }
  const auto beside_earlier = veltrisca::hold_loopback_port(other_port);
  EXPECT_TRUE(beside_earlier.has_value()) << beside_earlier.error();
}

#ifndef _WIN32
// A new network namespace's loopback device is down: it has no ::1 (and, on Linux, still binds
// 127.0.0.1). Run in a child process, which alone enters the namespace.
TEST(PortHold, AnAddressTheSystemLacksIsNoFailure) {
  if (geteuid() != 0) GTEST_SKIP() << "a network namespace of its own needs root";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (unshare(CLONE_NEWNET) != 0) _exit(10);
    const auto v6 = veltrisca::bind_loopback(Loopback::ipv6, 7860);
    if (!v6) _exit(2);
    if (v6->outcome != BindOutcome::no_address) _exit(3);
    _exit(veltrisca::hold_loopback_port(7860) ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 10) GTEST_SKIP() << "no network namespace may be made here";
  // 2: an error text; 3: ::1 found after all; 4: hold_loopback_port failed.
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

}  // namespace
