#include "lib/port_owner.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace veltrisca {
namespace {

std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  while (true) {
    const auto start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) break;
    line.remove_prefix(start);
    const auto end = line.find_first_of(" \t");
    fields.push_back(line.substr(0, end));
    if (end == std::string_view::npos) break;
    line.remove_prefix(end);
  }
  return fields;
}

template <typename T>
bool parse_number(std::string_view text, int base, T& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return error == std::errc() && end == text.data() + text.size();
}

// "0100007F:1EB4": the address as the kernel prints it (32-bit words in the machine's byte
// order, one word for IPv4, four for IPv6), then the port in hex.
bool parse_endpoint(std::string_view text, bool ipv6, ListeningSocket& socket) {
  const auto colon = text.find(':');
  const std::size_t words = ipv6 ? 4 : 1;
  if (colon != words * 8) return false;
  for (std::size_t i = 0; i < words; ++i) {
    std::uint32_t word;
    if (!parse_number(text.substr(i * 8, 8), 16, word)) return false;
    std::memcpy(socket.address.data() + i * 4, &word, 4);  // back to the bytes on the wire
  }
  return text.size() - colon - 1 == 4 && parse_number(text.substr(colon + 1), 16, socket.port);
}

}  // namespace

bool reaches_localhost(const ListeningSocket& socket) {
  const auto& a = socket.address;
  const auto ipv4_reaches = [](const std::uint8_t* v4) {
    static constexpr std::uint8_t loopback[4] = {127, 0, 0, 1}, any[4] = {0, 0, 0, 0};
    return std::memcmp(v4, loopback, 4) == 0 || std::memcmp(v4, any, 4) == 0;
  };
  if (!socket.ipv6) return ipv4_reaches(a.data());
  static constexpr std::uint8_t mapped_prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::memcmp(a.data(), mapped_prefix, 12) == 0) return ipv4_reaches(a.data() + 12);
  const bool high_zero = std::all_of(a.begin(), a.begin() + 15, [](auto b) { return b == 0; });
  return high_zero && (a[15] == 0 || a[15] == 1);  // :: or ::1
}

std::vector<ListeningSocket> parse_socket_table(std::string_view table, bool ipv6) {
  // Columns: sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode ...
  constexpr std::string_view listen_state = "0A";
  std::vector<ListeningSocket> sockets;
  while (!table.empty()) {
    const auto end = table.find('\n');
    const auto fields = fields_of(table.substr(0, end));
    table.remove_prefix(end == std::string_view::npos ? table.size() : end + 1);
    ListeningSocket socket;
    socket.ipv6 = ipv6;
    if (fields.size() < 8 || fields[3] != listen_state || !parse_endpoint(fields[1], ipv6, socket) ||
        !parse_number(fields[7], 10, socket.owner))
      continue;  // the heading, or a socket that does not listen
    sockets.push_back(socket);
  }
  return sockets;
}

std::expected<void, std::string> judge_listeners(std::uint16_t port, const ListenerTable& ipv4,
                                                 const std::optional<ListenerTable>& ipv6) {
  const auto unknown = [](const std::string& reason) {
    return std::unexpected(std::string(port_owner_unknown_prefix) + reason);
  };
  std::optional<std::string> unreadable;
  for (const ListenerTable* table : {&ipv4, ipv6 ? &*ipv6 : nullptr}) {
    if (table == nullptr) continue;
    if (!*table) {
      if (!unreadable) unreadable = table->error();
      continue;
    }
    for (const auto& [socket, ours] : **table) {
      if (socket.port != port || !reaches_localhost(socket)) continue;
      if (!ours) {
        if (!unreadable) unreadable = ours.error();
      } else if (!*ours) {
        return std::unexpected(std::string(port_of_other_user_text));
      }
    }
  }
  if (unreadable) return unknown(*unreadable);
  return {};
}

}  // namespace veltrisca
