#pragma once
// The hand-over between a child's producer threads (two readers, one waiter) and the task that
// receives its events. Platform-neutral: the producers only call `send`, `reader_done`,
// `wait_for_readers` and `end`.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/system/error_code.hpp>

#include "shell/child_process.hpp"

namespace veltrisca::shell::detail {

// A one-slot queue. An empty optional marks the end of the stream; closing the channel cannot
// serve for that, as a closed channel of this Boost version drops the event still in its slot.
using EventQueue = boost::asio::experimental::concurrent_channel<void(
    boost::system::error_code, std::optional<ChildEvent>)>;

// What the producer threads share; it outlives the receiver. Producers only ever try_send, so no
// send operation of theirs is pending inside the channel: none can hold the receiver's executor
// busy, and none is left behind when the receiver goes away.
struct EventFeed {
  std::mutex mutex;
  // The slot was freed, a sender was served, a reader ended, or the receiver left.
  std::condition_variable turn;
  EventQueue* queue = nullptr;  // null once the receiver has been dropped
  int readers_left = 0;
  // Senders are served in the order they arrived, as the events happened.
  std::uint64_t next_ticket = 0;
  std::uint64_t serving = 0;

  // Blocks until the slot is free and earlier senders are served. False once the receiver is
  // gone.
  bool send(ChildEvent event);

  // Called once by each reader after its last event.
  void reader_done();

  // Waits until every reader is done, for at most `limit`; true when they are (or when the
  // receiver is gone, and nothing is left to wait for).
  bool wait_for_readers(std::chrono::milliseconds limit);

  // Sends the last event, if any, and ends the stream. Called once, by the waiter.
  void end(std::optional<ChildEvent> last);

 private:
  bool push(const std::optional<ChildEvent>& event);
};

struct EventChannel {
  EventChannel(boost::asio::any_io_executor executor, std::shared_ptr<EventFeed> feed);
  EventChannel(const EventChannel&) = delete;
  EventChannel& operator=(const EventChannel&) = delete;
  ~EventChannel();  // detaches the feed and wakes the producers, whose sends then fail

  EventQueue queue;
  std::shared_ptr<EventFeed> feed;
  bool ended = false;
};

// A receiver and the feed its producers write to; each of the `readers` calls reader_done().
std::pair<ChildEvents, std::shared_ptr<EventFeed>> make_event_stream(
    boost::asio::any_io_executor executor, int readers);

}  // namespace veltrisca::shell::detail
