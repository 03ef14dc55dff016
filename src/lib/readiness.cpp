#include "lib/readiness.hpp"

#include <charconv>
#include <cstdlib>
#include <optional>
#include <string_view>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace veltrisca {
namespace {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;
constexpr auto no_throw = asio::as_tuple(asio::use_awaitable);

asio::awaitable<bool> try_connect(const ReadinessWait& wait) {
  const auto executor = co_await asio::this_coro::executor;
  asio::ip::tcp::socket socket(executor);
  asio::steady_timer deadline(executor, wait.connect_timeout);
  const auto first = co_await (socket.async_connect(wait.endpoint, no_throw) ||
                               deadline.async_wait(no_throw));
  if (first.index() != 0) co_return false;  // the time-out won; the connect was cancelled
  const auto [error] = std::get<0>(first);
  boost::system::error_code ignored;
  socket.close(ignored);
  co_return !error;
}

}  // namespace

#ifdef VELTRISCA_AUTOMATION
namespace {
// A whole number in (0, limit) from the environment, or nothing.
std::optional<unsigned> test_setting(const char* name, unsigned limit) {
  const char* text = std::getenv(name);
  if (!text) return std::nullopt;
  unsigned value = 0;
  const std::string_view digits(text);
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size() || value == 0 || value >= limit)
    return std::nullopt;
  return value;
}
}  // namespace
#endif

ReadinessWait web_ui_readiness() {
  ReadinessWait wait{{asio::ip::address_v4::loopback(), web_port}, 80,
                     std::chrono::milliseconds(250), std::chrono::milliseconds(250)};
#ifdef VELTRISCA_AUTOMATION
  // Test builds only: each test runs the whole flow on a port of its own, so tests neither need
  // 7860 nor collide on it; a test of the time-out may shorten the wait, whose full length the
  // unit tests check. A release build has no such settings.
  if (const auto port = test_setting("VELTRISCA_TEST_WEB_PORT", 65536))
    wait.endpoint.port(static_cast<std::uint16_t>(*port));
  if (const auto attempts = test_setting("VELTRISCA_TEST_WEB_ATTEMPTS", 81))
    wait.attempts = static_cast<int>(*attempts);
#endif
  return wait;
}

asio::awaitable<ReadinessResult> wait_until_accepting(ReadinessWait wait) {
  ReadinessResult result;
  asio::steady_timer timer(co_await asio::this_coro::executor);
  while (result.attempts < wait.attempts) {
    ++result.attempts;
    if (co_await try_connect(wait)) {
      result.ready = true;
      co_return result;
    }
    timer.expires_after(wait.pause);
    co_await timer.async_wait(no_throw);
    ++result.pauses;
  }
  co_return result;
}

}  // namespace veltrisca
