#pragma once
// Running a child through the facility and looking at its events, for the child-process tests
// of both platforms.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <variant>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "shell/processes/child_process.hpp"

namespace child_test {

using namespace veltrisca::shell;

using OnEvent = std::function<void(const ChildEvent&, std::size_t index)>;

inline boost::asio::awaitable<std::vector<ChildEvent>> take_all(ChildEvents events, OnEvent on_event) {
  std::vector<ChildEvent> taken;
  for (;;) {  // g++ 12 miscompiles a co_await in a loop condition
    auto event = co_await events.next();
    if (!event) break;
    if (on_event) on_event(*event, taken.size());
    taken.push_back(std::move(*event));
  }
  co_return taken;
}

// Receives every event on `io` (the context the child was spawned with) until the stream ends.
inline std::vector<ChildEvent> receive_all(boost::asio::io_context& io, ChildEvents events,
                                    OnEvent on_event = {}) {
  auto taken = boost::asio::co_spawn(io, take_all(std::move(events), std::move(on_event)),
                                     boost::asio::use_future);
  io.run();
  return taken.get();
}

struct Outcome {
  int pid = -1;
  std::vector<ChildEvent> events;
};

inline Outcome run(const Command& command, OnEvent on_event = {}) {
  boost::asio::io_context io;
  auto spawned = spawn(command, io.get_executor());
  if (!spawned) {
    ADD_FAILURE() << command.program << ": " << spawned.error();
    return {};
  }
  const int pid = spawned->child.pid();
  return {pid, receive_all(io, std::move(spawned->events), std::move(on_event))};
}

using Piece = std::pair<StreamKind, std::string>;  // comparable and printable as it is

inline std::vector<Piece> pieces(const std::vector<ChildEvent>& events) {
  std::vector<Piece> found;
  for (const auto& event : events) {
    if (auto piece = std::get_if<OutputPiece>(&event)) {
      found.emplace_back(piece->stream, piece->bytes);
    }
  }
  return found;
}

inline std::string stdout_text(const std::vector<ChildEvent>& events) {
  std::string text;
  for (const auto& [stream, bytes] : pieces(events)) {
    if (stream == StreamKind::out) text += bytes;
  }
  return text;
}

// The one termination record; also checks that no error event came and that the record came
// after all output.
inline Terminated termination(const std::vector<ChildEvent>& events) {
  EXPECT_TRUE(!events.empty() && std::holds_alternative<Terminated>(events.back()));
  std::vector<Terminated> found;
  for (const auto& event : events) {
    if (auto record = std::get_if<Terminated>(&event)) found.push_back(*record);
    if (auto error = std::get_if<ErrorEvent>(&event)) ADD_FAILURE() << error->text;
  }
  EXPECT_EQ(found.size(), 1u);
  return found.empty() ? Terminated{} : found.front();
}

}  // namespace child_test
