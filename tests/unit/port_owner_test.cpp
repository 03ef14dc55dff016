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

// The verdict on what the tables gave: another user's listener is named as such; anything that
// could not be read refuses too (fails closed), except an IPv6 table on a system without IPv6.
TEST(PortOwner, WhatCannotBeReadRefusesExceptTheTableOfAMissingIpv6Stack) {
  using veltrisca::ListenerTable;
  using veltrisca::OwnedListener;
  const auto listener = [](bool ipv6, std::uint16_t port, std::expected<bool, std::string> ours) {
    ListeningSocket socket;
    socket.ipv6 = ipv6;
    socket.port = port;  // the wildcard address: localhost reaches it
    return OwnedListener{socket, std::move(ours)};
  };
  const ListenerTable ours_v4 = std::vector{listener(false, 7860, true)};
  const ListenerTable ours_v6 = std::vector{listener(true, 7860, true)};
  const ListenerTable unreadable_owner =
      std::vector{listener(true, 7860, std::unexpected(std::string("procesul 4: refuzat")))};
  const ListenerTable unreadable_owner_elsewhere =
      std::vector{listener(true, 7861, std::unexpected(std::string("procesul 4: refuzat")))};
  const ListenerTable other_user = std::vector{listener(true, 7860, false)};
  const ListenerTable table_error = std::unexpected(std::string("eroare 50"));
  const std::string unknown(veltrisca::port_owner_unknown_prefix);
  const std::string other(veltrisca::port_of_other_user_text);
  const struct {
    const char* name;
    ListenerTable v4;
    std::optional<ListenerTable> v6;
    std::string refusal;  // empty: passes
  } rows[] = {
      {"all ours", ours_v4, ours_v6, ""},
      {"no IPv6 stack", ours_v4, std::nullopt, ""},
      {"IPv6 table unreadable with a stack", ours_v4, table_error, unknown + "eroare 50"},
      {"IPv4 table unreadable", table_error, ours_v6, unknown + "eroare 50"},
      {"owner unreadable", ours_v4, unreadable_owner, unknown + "procesul 4: refuzat"},
      {"owner unreadable on another port", ours_v4, unreadable_owner_elsewhere, ""},
      {"another user's", ours_v4, other_user, other},
      {"another user's before an unreadable table", table_error, other_user, other},
  };
  for (const auto& row : rows) {
    const auto verdict = veltrisca::judge_listeners(7860, row.v4, row.v6);
    EXPECT_EQ(verdict ? std::string() : verdict.error(), row.refusal) << row.name;
  }
}

#ifdef _WIN32
// Wine's table gives no owning process, so our own listener has an owner that cannot be read:
// what a listener of the system (http.sys) or of an elevated process gives on Windows. It is
// not called another user's program.
TEST(PortOwner, AListenerWhoseOwnerCannotBeReadIsReportedAsUnknown) {
  if (!GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
    GTEST_SKIP() << "on Windows the owner of our own listener can be read";
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor listener(io, {boost::asio::ip::address_v4::loopback(), 0});
  const auto checked = veltrisca::check_port_owner(listener.local_endpoint().port());
  ASSERT_FALSE(checked.has_value());
  EXPECT_TRUE(checked.error().starts_with(veltrisca::port_owner_unknown_prefix)) << checked.error();
}
#endif

}  // namespace
