#include "shell/processes/child_process_events.hpp"

#include <tuple>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace veltrisca::shell {
namespace detail {

bool EventFeed::push(std::vector<ChildEvent>&& events, bool last) {
  std::unique_lock lock(mutex);
  const std::uint64_t ticket = next_ticket++;
  // One lot at a time: a flooding child is held back at its pipe while the receiver is behind.
  turn.wait(lock, [&] {
    return doorbell == nullptr || ended || (serving == ticket && queued.empty());
  });
  if (doorbell == nullptr || ended) return false;
  queued = std::move(events);
  ended = last;
  ++serving;
  // Rung under the lock: the receiver cannot drop the doorbell meanwhile. The ring only posts
  // the receiver's resumption to its executor; it never runs it here.
  if (std::exchange(receiver_waiting, false)) doorbell->try_send(boost::system::error_code{});
  lock.unlock();
  turn.notify_all();
  return true;
}

bool EventFeed::send(std::vector<ChildEvent> events) { return push(std::move(events), false); }

void EventFeed::reader_done() {
  {
    std::lock_guard lock(mutex);
    --readers_left;
  }
  turn.notify_all();
}

bool EventFeed::wait_for_readers(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex);
  const auto done = [&] { return readers_left <= 0 || doorbell == nullptr; };
  // The time counts while the readers wait on the pipes, not while they wait for the receiver
  // to take what they read (a receiver held back by a slow page): output the child wrote before
  // it ended is never cut off, only what a process left behind writes later.
  const auto receiver_behind = [&] { return !queued.empty() || serving != next_ticket; };
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (receiver_behind()) deadline = std::chrono::steady_clock::now() + limit;
    if (turn.wait_until(lock, deadline) == std::cv_status::timeout && !done() && !receiver_behind())
      return false;
  }
  return true;
}

void EventFeed::end(std::optional<ChildEvent> last) {
  std::vector<ChildEvent> events;
  if (last) events.push_back(std::move(*last));
  push(std::move(events), true);
}

EventChannel::EventChannel(boost::asio::any_io_executor executor, std::shared_ptr<EventFeed> feed)
    : doorbell(std::move(executor), 1), feed(std::move(feed)) {
  this->feed->doorbell = &doorbell;
}

EventChannel::~EventChannel() {
  {
    std::lock_guard lock(feed->mutex);
    feed->doorbell = nullptr;
    feed->queued.clear();  // nobody will take it
  }
  feed->turn.notify_all();
}

std::pair<ChildEvents, std::shared_ptr<EventFeed>> make_event_stream(
    boost::asio::any_io_executor executor, int readers) {
  auto feed = std::make_shared<EventFeed>();
  feed->readers_left = readers;
  auto channel = std::make_shared<EventChannel>(std::move(executor), feed);
  return {ChildEvents(std::move(channel)), std::move(feed)};
}

}  // namespace detail

ChildEvents::ChildEvents(std::shared_ptr<detail::EventChannel> channel)
    : channel_(std::move(channel)) {}
ChildEvents::ChildEvents(ChildEvents&&) noexcept = default;
ChildEvents& ChildEvents::operator=(ChildEvents&&) noexcept = default;
ChildEvents::~ChildEvents() = default;

// The child's state is the operating system's (posix/, windows/); its handle is the same anywhere.
ChildHandle::ChildHandle(std::shared_ptr<detail::ChildState> state) : state_(std::move(state)) {}
ChildHandle::ChildHandle(ChildHandle&&) noexcept = default;
ChildHandle& ChildHandle::operator=(ChildHandle&&) noexcept = default;
ChildHandle::~ChildHandle() = default;

boost::asio::awaitable<std::optional<ChildEvent>> ChildEvents::next() {
  if (!channel_ || channel_->ended) co_return std::nullopt;
  auto& channel = *channel_;
  auto& feed = *channel.feed;
  for (;;) {
    if (channel.next_taken < channel.taken.size()) {
      co_return std::move(channel.taken[channel.next_taken++]);
    }
    if (channel.end_taken) {
      channel.ended = true;
      co_return std::nullopt;
    }
    bool found;
    {
      std::lock_guard lock(feed.mutex);
      channel.taken.clear();
      channel.next_taken = 0;
      found = !feed.queued.empty() || feed.ended;
      if (found) {
        // The whole lot at once: one lock and one wake-up of the sender per read, not per piece.
        std::swap(channel.taken, feed.queued);
        channel.end_taken = feed.ended;
      } else {
        feed.receiver_waiting = true;
      }
    }
    if (found) {
      feed.turn.notify_all();  // a sender may queue the next lot
      continue;
    }
    const auto [error] =
        co_await channel.doorbell.async_receive(boost::asio::as_tuple(boost::asio::use_awaitable));
    if (error) {
      channel.ended = true;
      co_return std::nullopt;
    }
  }
}

}  // namespace veltrisca::shell
