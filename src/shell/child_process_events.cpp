#include "shell/child_process_events.hpp"

#include <thread>
#include <tuple>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace veltrisca::shell {
namespace detail {

bool EventFeed::push(const std::optional<ChildEvent>& event) {
  std::unique_lock lock(mutex);
  const std::uint64_t ticket = next_ticket++;
  // The receiver usually frees the slot within microseconds: retrying a little before sleeping
  // saves a sleep and a wake-up for every line of a chatty child.
  int retries = 64;
  for (;;) {
    if (queue == nullptr) return false;
    // Passed as an lvalue: a refused try_send must leave the event intact for the next attempt.
    if (serving == ticket && queue->try_send(boost::system::error_code{}, event)) break;
    if (retries-- > 0) {
      lock.unlock();
      std::this_thread::yield();
      lock.lock();
      continue;
    }
    turn.wait(lock);
  }
  ++serving;
  lock.unlock();
  turn.notify_all();
  return true;
}

bool EventFeed::send(ChildEvent event) { return push(std::optional(std::move(event))); }

void EventFeed::reader_done() {
  {
    std::lock_guard lock(mutex);
    --readers_left;
  }
  turn.notify_all();
}

bool EventFeed::wait_for_readers(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex);
  return turn.wait_for(lock, limit, [&] { return readers_left <= 0 || queue == nullptr; });
}

void EventFeed::end(std::optional<ChildEvent> last) {
  if (last) push(last);
  push(std::nullopt);
}

EventChannel::EventChannel(boost::asio::any_io_executor executor, std::shared_ptr<EventFeed> feed)
    : queue(std::move(executor), 1), feed(std::move(feed)) {
  this->feed->queue = &queue;
}

EventChannel::~EventChannel() {
  {
    std::lock_guard lock(feed->mutex);
    feed->queue = nullptr;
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

boost::asio::awaitable<std::optional<ChildEvent>> ChildEvents::next() {
  if (!channel_ || channel_->ended) co_return std::nullopt;
  // An event already waiting, or arriving within a few retries, is taken without suspending:
  // no trip through the scheduler and no wake-up of another worker for each line of a flood.
  std::tuple<boost::system::error_code, std::optional<ChildEvent>> received;
  const auto take = [&](boost::system::error_code error, std::optional<ChildEvent> event) {
    received = {error, std::move(event)};
  };
  bool taken = channel_->queue.try_receive(take);
  for (int retries = 16; !taken && retries > 0; --retries) {
    std::this_thread::yield();
    taken = channel_->queue.try_receive(take);
  }
  if (!taken) {
    received =
        co_await channel_->queue.async_receive(boost::asio::as_tuple(boost::asio::use_awaitable));
  }
  {
    // Passing through the producers' lock first: one that found the slot full is waiting by now.
    std::lock_guard lock(channel_->feed->mutex);
  }
  channel_->feed->turn.notify_all();
  auto& event = std::get<1>(received);
  if (std::get<0>(received) || !event) {
    channel_->ended = true;
    co_return std::nullopt;
  }
  co_return std::move(event);
}

}  // namespace veltrisca::shell
