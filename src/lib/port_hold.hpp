#pragma once
// Keeping the web UI's port on the loopback addresses that nobody listens on. The owner check
// (port_owner.hpp) sees only who listens when it runs; afterwards another account could bind
// [::1]:<port> (or 127.0.0.1:<port>) and get the window's later requests, since the engine tries
// ::1 first for each new connection to localhost. A socket bound there that never listens keeps
// every other account off the address until the launcher exits; connections to it are refused,
// so the engine goes on to the address the web UI answers on. This is the one thing the launcher
// keeps between calls of launch_app.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace veltrisca {

enum class Loopback { ipv4, ipv6 };  // 127.0.0.1, ::1

enum class BindOutcome {
  held,        // bound; the socket stays open until the process ends
  in_use,      // something is bound there already: a listener, or the hold of another launcher
  no_address,  // the system has no such address (no IPv6 stack, or ::1 not configured)
};

struct LoopbackBind {
  BindOutcome outcome;
  std::uintptr_t socket = 0;  // when held: the system's handle (a file descriptor, a SOCKET)
};

// The system's part: binds a TCP socket to the loopback address and port and never listens on
// it. No SO_REUSEADDR, which would let another account's socket that sets it too bind and listen
// there; on Windows SO_EXCLUSIVEADDRUSE. Child processes do not inherit the socket. Errors other
// than the two outcomes above are the system's text.
std::expected<LoopbackBind, std::string> bind_loopback(Loopback address, std::uint16_t port);

// Holds every loopback address of `port` that bind_loopback can take, until the process ends.
// What this launcher holds already is kept and not bound again; an address in use or missing is
// no failure. Safe to call from several threads.
std::expected<void, std::string> hold_loopback_port(std::uint16_t port);

// The failure text's start, with the product's port as fixed text; the system's text follows.
inline constexpr std::string_view port_hold_failed_prefix = "nu pot rezerva :7860: ";

}  // namespace veltrisca
