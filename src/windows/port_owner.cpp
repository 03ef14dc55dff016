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
#include "shell/system/system_message.hpp"
#include "windows/unique_handle.hpp"

namespace veltrisca {
namespace {

using Handle = windows::UniqueHandle;

std::string last_error() { return shell::os_error_text(static_cast<int>(GetLastError())); }

// The user of a process's token, as raw bytes of its SID, or why it cannot be read (another
// account's process, the system's, or one of ours running elevated).
std::expected<std::vector<std::uint8_t>, std::string> user_of(HANDLE process) {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &raw)) return std::unexpected(last_error());
  const Handle token(raw);
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<std::uint8_t> buffer(size);
  if (size == 0 || !GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size))
    return std::unexpected(last_error());
  const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
  const auto* sid = static_cast<const std::uint8_t*>(user->User.Sid);
  return std::vector<std::uint8_t>(sid, sid + GetLengthSid(user->User.Sid));
}

std::expected<bool, std::string> owned_by(DWORD pid, const std::vector<std::uint8_t>& me) {
  if (pid == GetCurrentProcessId()) return true;
#ifdef VELTRISCA_AUTOMATION
  // Test builds only: Wine's socket table names no owning process (pid 0), even for a listener
  // of its own, so a test under Wine may say whose an unnamed listener is. The rest of the check
  // runs as shipped; a release build has no such setting.
  if (const char* owner = std::getenv("VELTRISCA_TEST_UNNAMED_PORT_OWNER"); pid == 0 && owner)
    return std::string_view(owner) == "self";
#endif
  const auto unreadable = [pid](const std::string& reason) {
    return std::unexpected("procesul " + std::to_string(pid) + ": " + reason);
  };
  const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) return unreadable(last_error());
  const auto user = user_of(process.get());
  if (!user) return unreadable(user.error());
  return *user == me;
}

// iphlpapi.dll is not one of the system's known DLLs: imported, it would be looked for beside the
// executable first. Looked up in System32 instead.
using GetTable = decltype(&GetExtendedTcpTable);
std::expected<GetTable, std::string> table_reader() {
  static const HMODULE module = LoadLibraryExW(L"iphlpapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) return std::unexpected("iphlpapi.dll: " + last_error());
  const auto read = reinterpret_cast<GetTable>(
      reinterpret_cast<void*>(GetProcAddress(module, "GetExtendedTcpTable")));
  if (read == nullptr) return std::unexpected("iphlpapi.dll: " + last_error());
  return read;
}

// The listening sockets of one address family with their owners; only those on `port` are
// asked for their owner.
template <typename Table, typename Row>
ListenerTable listeners(GetTable read, ULONG family, std::uint16_t port,
                        const std::vector<std::uint8_t>& me) {
  ULONG size = 0;
  std::vector<std::uint8_t> buffer;
  DWORD result;
  do {  // the table may grow between the two calls
    buffer.resize(size);
    result = read(buffer.data(), &size, FALSE, family, TCP_TABLE_OWNER_PID_LISTENER, 0);
  } while (result == ERROR_INSUFFICIENT_BUFFER);
  if (result != NO_ERROR) return std::unexpected(shell::os_error_text(static_cast<int>(result)));
  const auto* table = reinterpret_cast<const Table*>(buffer.data());
  std::vector<OwnedListener> found;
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
    if (socket.port == port) found.push_back({socket, owned_by(row.dwOwningPid, me)});
  }
  return found;
}

// Whether the system has an IPv6 stack: without one, no IPv6 socket can be made. When that
// cannot be told, it is taken to exist.
bool has_ipv6_stack() {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return true;
  const SOCKET probe = socket(AF_INET6, SOCK_STREAM, IPPROTO_TCP);
  const bool present = probe != INVALID_SOCKET || WSAGetLastError() != WSAEAFNOSUPPORT;
  if (probe != INVALID_SOCKET) closesocket(probe);
  WSACleanup();
  return present;
}

}  // namespace

std::expected<void, std::string> check_port_owner(std::uint16_t port) {
  const auto unknown = [](const std::string& reason) {
    return std::unexpected(std::string(port_owner_unknown_prefix) + reason);
  };
  const auto me = user_of(GetCurrentProcess());
  if (!me) return unknown("utilizator necunoscut");
  const auto read = table_reader();
  if (!read) return unknown(read.error());
  const auto v4 = listeners<MIB_TCPTABLE_OWNER_PID, MIB_TCPROW_OWNER_PID>(*read, AF_INET, port, *me);
  std::optional<ListenerTable> v6 =
      listeners<MIB_TCP6TABLE_OWNER_PID, MIB_TCP6ROW_OWNER_PID>(*read, AF_INET6, port, *me);
  if (!*v6 && !has_ipv6_stack()) v6.reset();
  return judge_listeners(port, v4, v6);
}

}  // namespace veltrisca
