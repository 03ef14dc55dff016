#pragma once
// The hand-over between a child's producer threads (two readers, one waiter) and the task that
// receives its events. Platform-neutral: the producers only call `send`, `reader_done`,
// `wait_for_readers` and `end`.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/system/error_code.hpp>

#include "shell/processes/child_process.hpp"

namespace veltrisca::shell::detail {

// Wakes a receiver that found nothing to take. The events themselves wait in the feed: a read's
// worth of pieces passes in one step under one lock, instead of one channel operation each.
using Doorbell = boost::asio::experimental::concurrent_channel<void(boost::system::error_code)>;

// What the producer threads share; it outlives the receiver. Producers never wait inside the
// doorbell (it has room for its one ring), so none can hold the receiver's executor busy, and
// none is left behind when the receiver goes away.
struct EventFeed {
  std::mutex mutex;
  // The queued events were taken, a sender was served, a reader ended, or the receiver left.
  std::condition_variable turn;
  std::vector<ChildEvent> queued;  // the last lot sent, until the receiver takes it
  bool ended = false;              // the stream ends after `queued`
  Doorbell* doorbell = nullptr;    // null once the receiver has been dropped
  bool receiver_waiting = false;   // the receiver found nothing and waits for the doorbell
  int readers_left = 0;
  // Senders are served in the order they arrived, as the events happened.
  std::uint64_t next_ticket = 0;
  std::uint64_t serving = 0;

  // Blocks until the receiver has taken the lot before and earlier senders are served, then
  // queues these events together. False once the receiver is gone.
  bool send(std::vector<ChildEvent> events);

  // Called once by each reader after its last event.
  void reader_done();

  // Waits until every reader is done, for at most `limit` of the readers waiting on their pipes
  // (time the receiver spends behind does not count); true when they are (or when the receiver
  // is gone, and nothing is left to wait for).
  bool wait_for_readers(std::chrono::milliseconds limit);

  // Sends the last event, if any, and ends the stream. Called once, by the waiter.
  void end(std::optional<ChildEvent> last);

 private:
  bool push(std::vector<ChildEvent>&& events, bool last);
};

struct EventChannel {
  EventChannel(boost::asio::any_io_executor executor, std::shared_ptr<EventFeed> feed);
  EventChannel(const EventChannel&) = delete;
  EventChannel& operator=(const EventChannel&) = delete;
  ~EventChannel();  // detaches the feed and wakes the producers, whose sends then fail

  Doorbell doorbell;
  std::shared_ptr<EventFeed> feed;
  std::vector<ChildEvent> taken;  // the lot taken from the feed, handed out in order
  std::size_t next_taken = 0;
  bool end_taken = false;  // the stream ends after `taken`
  bool ended = false;
};

// A receiver and the feed its producers write to; each of the `readers` calls reader_done().
std::pair<ChildEvents, std::shared_ptr<EventFeed>> make_event_stream(
    boost::asio::any_io_executor executor, int readers);

}  // namespace veltrisca::shell::detail
