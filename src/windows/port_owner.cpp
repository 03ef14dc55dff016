// Windows has no user id on a socket: the table names the owning process, whose token names
// its user, compared with ours.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "lib/port_owner.hpp"
#include "windows/unique_handle.hpp"

namespace veltrisca {
namespace {

using Handle = windows::UniqueHandle;

// The user of a process's token, as raw bytes of its SID; nothing when it cannot be read (which
// is what another account's process gives without rights over it).
std::optional<std::vector<std::uint8_t>> user_of(HANDLE process) {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &raw)) return std::nullopt;
  const Handle token(raw);
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<std::uint8_t> buffer(size);
  if (size == 0 || !GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size))
    return std::nullopt;
  const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
  const auto* sid = static_cast<const std::uint8_t*>(user->User.Sid);
  return std::vector<std::uint8_t>(sid, sid + GetLengthSid(user->User.Sid));
}

bool owned_by(DWORD pid, const std::vector<std::uint8_t>& me) {
  if (pid == GetCurrentProcessId()) return true;
#ifdef VELTRISCA_AUTOMATION
  // Test builds only: Wine's socket table names no owning process (pid 0), even for a listener
  // of its own, so a test under Wine may say whose an unnamed listener is. The rest of the check
  // runs as shipped; a release build has no such setting.
  if (const char* owner = std::getenv("VELTRISCA_TEST_UNNAMED_PORT_OWNER"); pid == 0 && owner)
    return std::string_view(owner) == "self";
#endif
  const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) return false;
  const auto user = user_of(process.get());
  return user && *user == me;
}

// The listening sockets of one address family with their owning processes.
template <typename Table, typename Row>
std::expected<std::vector<std::pair<ListeningSocket, DWORD>>, DWORD> listeners(ULONG family) {
  ULONG size = 0;
  std::vector<std::uint8_t> buffer;
  DWORD result;
  do {  // the table may grow between the two calls
    buffer.resize(size);
    result = GetExtendedTcpTable(buffer.data(), &size, FALSE, family, TCP_TABLE_OWNER_PID_LISTENER, 0);
  } while (result == ERROR_INSUFFICIENT_BUFFER);
  if (result != NO_ERROR) return std::unexpected(result);
  const auto* table = reinterpret_cast<const Table*>(buffer.data());
  std::vector<std::pair<ListeningSocket, DWORD>> found;
  for (DWORD i = 0; i < table->dwNumEntries; ++i) {
    const Row& row = table->table[i];
    ListeningSocket socket;
    socket.port = ntohs(static_cast<u_short>(row.dwLocalPort));
    if constexpr (std::is_same_v<Row, MIB_TCP6ROW_OWNER_PID>) {
      socket.ipv6 = true;
      std::memcpy(socket.address.data(), row.ucLocalAddr, 16);
    } else {
      std::memcpy(socket.address.data(), &row.dwLocalAddr, 4);
    }
    found.emplace_back(socket, row.dwOwningPid);
  }
  return found;
}

}  // namespace

std::expected<void, std::string> check_port_owner(std::uint16_t port) {
  const auto me = user_of(GetCurrentProcess());
  if (!me) return std::unexpected(std::string(port_owner_unknown_prefix) + "utilizator necunoscut");
  auto v4 = listeners<MIB_TCPTABLE_OWNER_PID, MIB_TCPROW_OWNER_PID>(AF_INET);
  if (!v4)
    return std::unexpected(std::string(port_owner_unknown_prefix) + "eroare " + std::to_string(v4.error()));
  auto all = std::move(*v4);
  // A system without IPv6 has no such table, and no ::1 to go to.
  if (auto v6 = listeners<MIB_TCP6TABLE_OWNER_PID, MIB_TCP6ROW_OWNER_PID>(AF_INET6))
    all.insert(all.end(), v6->begin(), v6->end());
  for (const auto& [socket, pid] : all)
    if (socket.port == port && reaches_localhost(socket) && !owned_by(pid, *me))
      return std::unexpected(std::string(port_of_other_user_text));
  return {};
}

}  // namespace veltrisca
