#pragma once
// Cutting a child's output stream into the pieces the facility delivers.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace veltrisca::shell {

// A line longer than this is delivered in pieces of at most this size, so that whatever a child
// writes, the launcher holds a bounded amount of it.
inline constexpr std::size_t max_piece_size = 1024 * 1024;

// Cuts a byte stream after the first line feed among the bytes received so far or, when there is
// none, after the first carriage return. A line that outgrows the limit is cut there, moved back
// to the start of a UTF-8 character and never between a carriage return and its line feed; its
// terminator, arriving right after a cut, joins the piece before (which may then exceed the
// limit by two bytes). Each byte is scanned once: the pending part never holds a cut point.
class PieceSplitter {
 public:
  using Emit = std::function<void(std::string piece)>;

  explicit PieceSplitter(std::size_t limit = max_piece_size);

  // Calls `emit` for every piece that `bytes` completes, in order.
  void feed(std::string_view bytes, const Emit& emit);

  // What is left at the end of the stream, if anything.
  std::optional<std::string> finish();

  std::size_t pending_size() const { return pending_.size(); }

 private:
  void append_bounded(std::string_view segment, const Emit& emit);

  std::size_t limit_;
  std::string pending_;  // no line feed and no carriage return; at most `limit_` bytes
};

}  // namespace veltrisca::shell
