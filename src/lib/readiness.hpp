#pragma once
// Waiting for the web UI to accept connections.
#include <chrono>
#include <cstdint>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/basic_endpoint.hpp>

// tcp::endpoint is basic_endpoint<tcp>: the protocol is only named here, so the sockets,
// resolver and streams of ip/tcp.hpp stay with readiness.cpp.
namespace boost::asio::ip {
class tcp;
}

namespace veltrisca {

struct ReadinessWait {
  boost::asio::ip::basic_endpoint<boost::asio::ip::tcp> endpoint;
  int attempts;
  std::chrono::milliseconds connect_timeout;
  std::chrono::milliseconds pause;  // after every failed attempt, the last one included
};

inline constexpr std::uint16_t web_port = 7860;

// 127.0.0.1:7860, 80 attempts of at most 250 ms, 250 ms apart: the product's constants.
ReadinessWait web_ui_readiness();

struct ReadinessResult {
  bool ready = false;
  int attempts = 0;
  int pauses = 0;
};

// Connects and closes at once, sending and reading nothing. No thread is blocked meanwhile.
boost::asio::awaitable<ReadinessResult> wait_until_accepting(ReadinessWait wait);

}  // namespace veltrisca
