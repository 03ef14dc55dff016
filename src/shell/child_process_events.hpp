#pragma once
// The hand-over between a child's producer threads (two readers, one waiter) and the task that
// receives its events. Platform-neutral: the spawning side only calls `send` and `finish`.
#include <memory>
#include <mutex>
#include <optional>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/system/error_code.hpp>

#include "shell/child_process.hpp"

namespace veltrisca::shell::detail {

// An empty optional marks the end of the stream. Closing the channel cannot serve for that:
// a closed channel of this Boost version drops the event still held in its buffer.
using EventQueue = boost::asio::experimental::concurrent_channel<void(
    boost::system::error_code, std::optional<ChildEvent>)>;

// What the producer threads share. It outlives the receiver, so a producer never touches a
// channel whose executor may already be gone.
struct EventFeed {
  std::mutex mutex;
  EventQueue* queue = nullptr;  // null once the receiver has been dropped
  int producers_left = 0;

  // Blocks until the receiver has room for the event. False once the receiver is gone.
  bool send(ChildEvent event);

  // Called once by each producer after its last event; the last one ends the stream.
  void finish();

 private:
  bool push(std::optional<ChildEvent> event);
};

struct EventChannel {
  EventChannel(boost::asio::any_io_executor executor, std::shared_ptr<EventFeed> feed);
  EventChannel(const EventChannel&) = delete;
  EventChannel& operator=(const EventChannel&) = delete;
  // Detaches the feed and fails any send that is waiting, so no producer blocks for ever.
  ~EventChannel();

  EventQueue queue;
  std::shared_ptr<EventFeed> feed;
  bool ended = false;
};

// A receiver and the feed its producers write to; `producers` threads must each call finish().
std::pair<ChildEvents, std::shared_ptr<EventFeed>> make_event_stream(
    boost::asio::any_io_executor executor, int producers);

}  // namespace veltrisca::shell::detail
