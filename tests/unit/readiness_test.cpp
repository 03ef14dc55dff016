#include "lib/readiness.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_future.hpp>

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using namespace std::chrono_literals;

veltrisca::ReadinessResult wait_on(asio::io_context& io, veltrisca::ReadinessWait wait) {
  auto result = asio::co_spawn(io, veltrisca::wait_until_accepting(wait), asio::use_future);
  io.run();
  return result.get();
}

veltrisca::ReadinessWait short_wait(tcp::endpoint endpoint, int attempts) {
  return {endpoint, attempts, 200ms, 20ms};
}

TEST(Readiness, ProductConstants) {
  const auto wait = veltrisca::web_ui_readiness();
  EXPECT_EQ(wait.endpoint, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 7860));
  EXPECT_EQ(wait.attempts, 80);
  EXPECT_EQ(wait.connect_timeout, 250ms);
  EXPECT_EQ(wait.pause, 250ms);
}

TEST(Readiness, ListenerAlreadyThereIsFoundAtTheFirstAttemptWithoutAPause) {
  asio::io_context io;
  tcp::acceptor listener(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  const auto result = wait_on(io, short_wait(listener.local_endpoint(), 80));
  EXPECT_TRUE(result.ready);
  EXPECT_EQ(result.attempts, 1);
  EXPECT_EQ(result.pauses, 0);
}

TEST(Readiness, ListenerThatAppearsLaterIsFoundAfterPauses) {
  asio::io_context io;
  // Bound but not listening: connections are refused until listen() is called.
  tcp::acceptor listener(io);
  listener.open(tcp::v4());
  listener.bind(tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  asio::steady_timer later(io, 150ms);
  later.async_wait([&](auto) { listener.listen(); });
  const auto result = wait_on(io, short_wait(listener.local_endpoint(), 80));
  EXPECT_TRUE(result.ready);
  EXPECT_GE(result.pauses, 3);
  EXPECT_EQ(result.attempts, result.pauses + 1);
}

TEST(Readiness, NothingListeningGivesUpAfterEveryAttemptAndItsPause) {
  asio::io_context io;
  tcp::acceptor placeholder(io);
  placeholder.open(tcp::v4());
  placeholder.bind(tcp::endpoint(asio::ip::address_v4::loopback(), 0));  // reserves a dead port
  const auto result = wait_on(io, short_wait(placeholder.local_endpoint(), 6));
  EXPECT_FALSE(result.ready);
  EXPECT_EQ(result.attempts, 6);
  EXPECT_EQ(result.pauses, 6);
}

TEST(Readiness, ListenerOnlyOnIpv6LoopbackIsNotDetected) {
  asio::io_context io;
  tcp::acceptor listener(io);
  listener.open(tcp::v6());
  listener.set_option(asio::ip::v6_only(true));
  listener.bind(tcp::endpoint(asio::ip::address_v6::loopback(), 0));
  listener.listen();
  const auto port = listener.local_endpoint().port();
  const auto result =
      wait_on(io, short_wait(tcp::endpoint(asio::ip::address_v4::loopback(), port), 3));
  EXPECT_FALSE(result.ready);
  EXPECT_EQ(result.attempts, 3);
}

}  // namespace
