#include "lib/port_owner.hpp"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace {

using veltrisca::ListeningSocket;

// A Linux socket table as the kernel prints it (x86: words in little-endian order).
constexpr std::string_view ipv4_table =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 0100007F:1EB4 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 11 1\n"
    "   1: 00000000:0016 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 12 1\n"
    "   2: 0100007F:1EB4 0100007F:D2F0 01 00000000:00000000 00:00000000 00000000    33        0 13 1\n"
    "   3: garbage\n";
constexpr std::string_view ipv6_table =
    "  sl  local_address                         remote_address                        st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 00000000000000000000000001000000:1EB4 00000000000000000000000000000000:0000 0A 00000000:00000000 00:00000000 00000000 65534        0 21 1\n";

TEST(PortOwner, TheSocketTableGivesListenersWithTheirUsers) {
  const auto v4 = veltrisca::parse_socket_table(ipv4_table, false);
  ASSERT_EQ(v4.size(), 2u);  // the heading, the connection and the garbage are not listeners
  EXPECT_EQ(v4[0].port, 7860);
  EXPECT_EQ(v4[0].owner, 1000u);
  EXPECT_EQ((std::array<std::uint8_t, 4>{v4[0].address[0], v4[0].address[1], v4[0].address[2],
                                         v4[0].address[3]}),
            (std::array<std::uint8_t, 4>{127, 0, 0, 1}));
  EXPECT_TRUE(reaches_localhost(v4[0]));
  EXPECT_EQ(v4[1].port, 22);

  const auto v6 = veltrisca::parse_socket_table(ipv6_table, true);
  ASSERT_EQ(v6.size(), 1u);
  EXPECT_EQ(v6[0].owner, 65534u);
  EXPECT_EQ(v6[0].port, 7860);
  EXPECT_TRUE(reaches_localhost(v6[0]));  // ::1
}

TEST(PortOwner, OnlyAddressesThatLocalhostReachesCount) {
  const auto v4 = [](std::array<std::uint8_t, 4> a) {
    ListeningSocket s;
    std::copy(a.begin(), a.end(), s.address.begin());
    return s;
  };
  const auto v6 = [](std::array<std::uint8_t, 16> a) {
    ListeningSocket s;
    s.ipv6 = true;
    s.address = a;
    return s;
  };
  const struct {
    ListeningSocket socket;
    bool reaches;
  } rows[] = {
      {v4({127, 0, 0, 1}), true},
      {v4({0, 0, 0, 0}), true},
      {v4({127, 0, 0, 2}), false},
      {v4({192, 168, 1, 5}), false},
      {v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), true},   // ::1
      {v6({}), true},                                                   // ::
      {v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 127, 0, 0, 1}), true},  // ::ffff:127.0.0.1
      {v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 10, 0, 0, 1}), false},
      {v6({0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), false},  // fe80::1
      {v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}), false},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(reaches_localhost(rows[i].socket), rows[i].reaches) << "row " << i;
}

TEST(PortOwner, OurOwnListenerPasses) {
#ifdef _WIN32
  // Wine's socket table does not name the processes that own its sockets; real Windows does.
  if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
    GTEST_SKIP() << "Wine does not report the owner of a socket";
#endif
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor listener(
      io, {boost::asio::ip::address_v4::loopback(), 0});
  const auto checked = veltrisca::check_port_owner(listener.local_endpoint().port());
  EXPECT_TRUE(checked.has_value()) << checked.error();
}

}  // namespace
