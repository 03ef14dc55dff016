#pragma once
// The platform-free part of a child's producer threads: the start gate, the output relays and
// the end of the stream once the child has exited. A spawner supplies only how to read a pipe
// and how to wait for the child.
#include <chrono>
#include <cstddef>
#include <expected>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "shell/processes/child_process.hpp"
#include "shell/processes/child_process_events.hpp"
#include "shell/processes/output_pieces.hpp"

namespace veltrisca::shell::detail {

// How long the output is still read once the child has exited. A process the child left behind
// may hold its pipes open for ever; it must not hold the stream open with them.
inline constexpr std::chrono::milliseconds exit_grace{2000};

// One output stream: its reader thread feeds it, and the waiter cuts it off when the grace
// period is over. Pieces go out under the lock, so nothing the reader delivers can come after
// the piece the cut-off sends. All pieces of one read go to the feed together.
class OutputRelay {
 public:
  explicit OutputRelay(StreamKind stream, std::size_t limit = max_piece_size)
      : stream_(stream), splitter_(limit) {}

  void deliver(std::string_view bytes, EventFeed& feed);
  void report(std::string text, EventFeed& feed);  // a read failure
  void end(EventFeed& feed);                       // end of stream: the rest as a last piece
  // The rest as a last piece; what is read afterwards is dropped.
  void cut_off(EventFeed& feed);

 private:
  // With mutex_ held.
  void send(std::vector<ChildEvent> events, EventFeed& feed);
  void send(ChildEvent event, EventFeed& feed);

  std::mutex mutex_;
  StreamKind stream_;
  PieceSplitter splitter_;
  bool closed_ = false;  // ended, cut off, or the receiver has gone
};

inline constexpr std::size_t read_buffer_size = 64 * 1024;

// `read(data, size)` gives the count read, 0 at end of stream, or a failure text. The pipe is
// read to its end even after the relay has closed, so the writer is never held at a full pipe.
template <typename Read>
void relay_output(Read& read, OutputRelay& relay, EventFeed& feed) {
  std::vector<char> buffer(read_buffer_size);
  for (;;) {
    std::expected<std::size_t, std::string> count = read(buffer.data(), buffer.size());
    if (!count) {
      relay.report(std::move(count.error()), feed);
      break;
    }
    if (*count == 0) break;
    relay.deliver(std::string_view(buffer.data(), *count), feed);
  }
  relay.end(feed);
}

// Run by the waiter once the child has exited: waits for the readers to end for at most
// `grace`, cuts off those still going, then sends the record (if any) and ends the stream.
void conclude(EventFeed& feed, std::span<const std::shared_ptr<OutputRelay>> relays,
              std::optional<ChildEvent> record, std::chrono::milliseconds grace = exit_grace);

// The producer threads start before the child, so that a failure to create one leaves no child
// without a waiter; they wait here for its identity, or for nothing when no child was started.
template <typename Id>
class StartGate {
 public:
  StartGate() = default;
  StartGate(const StartGate&) = delete;
  StartGate& operator=(const StartGate&) = delete;
  ~StartGate() {
    if (!opened_) promise_.set_value(std::nullopt);
  }

  std::shared_future<std::optional<Id>> waiter() const { return started_; }
  void open(Id id) {
    promise_.set_value(std::move(id));
    opened_ = true;
  }

 private:
  std::promise<std::optional<Id>> promise_;
  std::shared_future<std::optional<Id>> started_ = promise_.get_future().share();
  bool opened_ = false;
};

// Starts a detached thread that runs `work(id)` once the gate opens. Throws std::system_error
// when the thread cannot be created.
template <typename Id, typename Work>
void start_after(const StartGate<Id>& gate, Work work) {
  std::thread([started = gate.waiter(), work = std::move(work)]() mutable {
    try {
      if (const std::optional<Id> id = started.get()) work(*id);
    } catch (...) {  // nothing may leave the thread
    }
  }).detach();
}

// A reader thread: relays one pipe until its end. `read` as for relay_output.
template <typename Id, typename Read>
void start_reader(const StartGate<Id>& gate, std::shared_ptr<EventFeed> feed,
                  std::shared_ptr<OutputRelay> relay, Read read) {
  start_after(gate, [feed = std::move(feed), relay = std::move(relay),
                     read = std::move(read)](const Id&) mutable {
    try {
      relay_output(read, *relay, *feed);
    } catch (...) {  // the waiter must still learn that this reader is done
    }
    feed->reader_done();
  });
}

// The waiter thread: `wait(id)` blocks until the child has exited and gives its record.
template <typename Id, typename Wait>
void start_waiter(const StartGate<Id>& gate, std::shared_ptr<EventFeed> feed,
                  std::vector<std::shared_ptr<OutputRelay>> relays, Wait wait) {
  start_after(gate, [feed = std::move(feed), relays = std::move(relays),
                     wait = std::move(wait)](const Id& id) mutable {
    std::optional<ChildEvent> record;
    try {
      record = wait(id);
    } catch (...) {  // the stream must still end
    }
    conclude(*feed, relays, std::move(record));
  });
}

}  // namespace veltrisca::shell::detail
