#include "shell/child_process_events.hpp"

#include <future>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

namespace veltrisca::shell {
namespace detail {

bool EventFeed::push(std::optional<ChildEvent> event) {
  std::future<void> sent;
  {
    std::lock_guard lock(mutex);
    if (queue == nullptr) return false;
    // The future's completion runs on Asio's system executor, not on the receiver's executor,
    // so a send completes even while nobody runs that executor.
    sent = queue->async_send(boost::system::error_code{}, std::move(event),
                             boost::asio::use_future);
  }
  try {
    sent.get();
    return true;
  } catch (...) {  // cancelled or closed: the receiver went away
    return false;
  }
}

bool EventFeed::send(ChildEvent event) { return push(std::move(event)); }

void EventFeed::finish() {
  bool last = false;
  {
    std::lock_guard lock(mutex);
    last = --producers_left == 0;
  }
  if (last) push(std::nullopt);
}

EventChannel::EventChannel(boost::asio::any_io_executor executor, std::shared_ptr<EventFeed> feed)
    : queue(std::move(executor), 1), feed(std::move(feed)) {
  this->feed->queue = &queue;
}

EventChannel::~EventChannel() {
  std::lock_guard lock(feed->mutex);
  feed->queue = nullptr;
  // cancel() fails the waiting senders; close() must not come first: in this Boost version a
  // closed channel's cancel() takes waiting senders for receivers.
  queue.cancel();
  queue.close();
}

std::pair<ChildEvents, std::shared_ptr<EventFeed>> make_event_stream(
    boost::asio::any_io_executor executor, int producers) {
  auto feed = std::make_shared<EventFeed>();
  feed->producers_left = producers;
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
  auto received =
      co_await channel_->queue.async_receive(boost::asio::as_tuple(boost::asio::use_awaitable));
  auto& [error, event] = received;
  if (error || !event) {
    channel_->ended = true;
    co_return std::nullopt;
  }
  co_return std::move(event);
}

}  // namespace veltrisca::shell
