#include "shell/processes/child_process_relay.hpp"

namespace veltrisca::shell::detail {

void OutputRelay::send(std::vector<ChildEvent> events, EventFeed& feed) {
  if (!closed_ && !events.empty()) closed_ = !feed.send(std::move(events));
}

void OutputRelay::send(ChildEvent event, EventFeed& feed) {
  std::vector<ChildEvent> events;
  events.push_back(std::move(event));
  send(std::move(events), feed);
}

void OutputRelay::deliver(std::string_view bytes, EventFeed& feed) {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  std::vector<ChildEvent> pieces;
  splitter_.feed(bytes, [&](std::string piece) {
    pieces.push_back(OutputPiece{stream_, std::move(piece)});
  });
  send(std::move(pieces), feed);
}

void OutputRelay::report(std::string text, EventFeed& feed) {
  std::lock_guard lock(mutex_);
  send(ErrorEvent{std::move(text)}, feed);
}

void OutputRelay::end(EventFeed& feed) { cut_off(feed); }

void OutputRelay::cut_off(EventFeed& feed) {
  std::lock_guard lock(mutex_);
  if (auto rest = splitter_.finish()) send(OutputPiece{stream_, std::move(*rest)}, feed);
  closed_ = true;
}

void conclude(EventFeed& feed, std::span<const std::shared_ptr<OutputRelay>> relays,
              std::optional<ChildEvent> record, std::chrono::milliseconds grace) {
  if (!feed.wait_for_readers(grace)) {
    for (const auto& relay : relays) relay->cut_off(feed);
  }
  feed.end(std::move(record));
}

}  // namespace veltrisca::shell::detail
