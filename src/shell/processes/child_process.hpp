#pragma once
// The child-process facility: start a program with piped standard streams and receive what
// happens to it as an ordered stream of events.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

namespace veltrisca::shell {

struct Command {
  std::string program;  // a path, or a bare name looked up through PATH when the child starts
  std::vector<std::string> args;
  std::filesystem::path working_dir;  // empty: the launcher's own
};

enum class StreamKind { out, err };

// Bytes up to and including a line feed (else a carriage return), or the rest at end of stream;
// a line longer than 1 MiB comes in pieces of about that size.
struct OutputPiece {
  StreamKind stream;
  std::string bytes;
};
struct ErrorEvent {
  std::string text;
};
struct Terminated {
  std::optional<std::int32_t> code;
  std::optional<std::int32_t> signal;
};
using ChildEvent = std::variant<OutputPiece, ErrorEvent, Terminated>;

namespace detail {
struct EventChannel;
struct ChildState;
}  // namespace detail

// Receiver of one child's events. The pieces of one read arrive together, and the reader waits
// until they have been taken before it hands over more: at most two reads' worth of events (and
// the termination record) are held that have not been taken.
class ChildEvents {
 public:
  explicit ChildEvents(std::shared_ptr<detail::EventChannel> channel);
  ChildEvents(ChildEvents&&) noexcept;
  ChildEvents& operator=(ChildEvents&&) noexcept;
  ~ChildEvents();

  // The next event in the order it happened; nullopt once the child has exited and both of
  // its output pipes are closed, or 2 s after its exit when a process it left behind still holds
  // them (what that process writes later is read and dropped).
  boost::asio::awaitable<std::optional<ChildEvent>> next();

 private:
  std::shared_ptr<detail::EventChannel> channel_;
};

// Handle on a running child. Releasing it closes the child's standard input; it never stops
// the child.
class ChildHandle {
 public:
  explicit ChildHandle(std::shared_ptr<detail::ChildState> state);
  ChildHandle(ChildHandle&&) noexcept;
  ChildHandle& operator=(ChildHandle&&) noexcept;
  ~ChildHandle();

  int pid() const;

 private:
  std::shared_ptr<detail::ChildState> state_;
};

struct Spawned {
  ChildEvents events;
  ChildHandle child;
};

// Failure texts: "program not found" for a bare name that the search does not find, otherwise
// the system's message followed by " (os error N)".
std::expected<Spawned, std::string> spawn(const Command& command,
                                          boost::asio::any_io_executor executor);

}  // namespace veltrisca::shell
