#pragma once
// Whose program listens on the web UI's port. The window goes to http://localhost:<port>, and
// the engine may connect to any address `localhost` resolves to (127.0.0.1 or ::1), while the
// readiness wait probes 127.0.0.1 only: another account's listener on [::1]:<port> would get the
// window, and with it the web UI's stored data, while our web.py answers on 127.0.0.1. Before
// the window goes there, every listener on that port of those addresses must be the user's own.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrisca {

struct ListeningSocket {
  std::array<std::uint8_t, 16> address{};  // IPv4 in the first 4 bytes
  bool ipv6 = false;
  std::uint16_t port = 0;
  std::uint32_t owner = 0;  // the user id
};

// Whether a connection to 127.0.0.1 or ::1 can reach a socket bound to this address: the
// loopback address itself, the wildcard, or their IPv4-mapped forms.
bool reaches_localhost(const ListeningSocket& socket);

// The listening sockets of a Linux socket table (/proc/net/tcp or /proc/net/tcp6). Lines that do
// not parse are skipped.
std::vector<ListeningSocket> parse_socket_table(std::string_view table, bool ipv6);

// A listener as the system's table gives it, with whether it is this user's, or why its owner
// cannot be read (a process of the system, or one elevated above us).
struct OwnedListener {
  ListeningSocket socket;
  std::expected<bool, std::string> ours;
};

// One table as read: its listeners, or why it could not be read.
using ListenerTable = std::expected<std::vector<OwnedListener>, std::string>;

// The verdict on the tables: the IPv4 one, and the IPv6 one where the system has an IPv6 stack
// (nothing: no stack, so no ::1 for the engine to go to). Another user's listener that localhost
// reaches on `port` is refused as such; a table or an owner that cannot be read is refused too,
// with the reason, since whoever is behind it may be someone else.
std::expected<void, std::string> judge_listeners(std::uint16_t port, const ListenerTable& ipv4,
                                                 const std::optional<ListenerTable>& ipv6);

// The check: nothing when every listener on `port` that localhost reaches belongs to this user;
// otherwise a text for the user. Reads the system's socket table and connects to nothing.
std::expected<void, std::string> check_port_owner(std::uint16_t port);

// The failure texts, with the product's port as fixed text (like the readiness time-out).
inline constexpr std::string_view port_of_other_user_text =
    "pe :7860 asculta programul altui utilizator; nu deschid pagina";
inline constexpr std::string_view port_owner_unknown_prefix = "nu pot verifica cine asculta pe :7860: ";

}  // namespace veltrisca
