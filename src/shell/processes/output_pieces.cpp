#include "shell/processes/output_pieces.hpp"

#include <utility>

namespace veltrisca::shell {
namespace {

bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Bytes of the UTF-8 sequence that `lead` starts (1 for anything that starts none).
std::size_t sequence_length(char lead) {
  const auto byte = static_cast<unsigned char>(lead);
  if (byte >= 0xF0) return 4;
  if (byte >= 0xE0) return 3;
  if (byte >= 0xC0) return 2;
  return 1;
}

// Where to cut a full buffer that `next` follows: before a character that would otherwise be
// split (invalid bytes are cut anywhere), and before a carriage return whose line feed comes
// next, so that a line's terminator stays whole.
std::size_t safe_cut(std::string_view full, char next) {
  const std::size_t end = full.size();
  if (next == '\n' && full.back() == '\r' && end > 1) return end - 1;
  if (!is_continuation(next)) return end;
  std::size_t lead = end;
  while (lead > 0 && end - lead < 3 && is_continuation(full[lead - 1])) --lead;
  if (lead == 0) return end;
  --lead;
  if (lead > 0 && lead + sequence_length(full[lead]) > end) return lead;
  return end;
}

}  // namespace

PieceSplitter::PieceSplitter(std::size_t limit) : limit_(limit < 8 ? 8 : limit) {}

void PieceSplitter::append_bounded(std::string_view segment, const Emit& emit) {
  while (pending_.size() + segment.size() > limit_) {
    const std::size_t room = limit_ - pending_.size();
    pending_.append(segment.substr(0, room));
    segment.remove_prefix(room);
    // A line's terminator stays with its line rather than making an empty line of its own.
    if (segment == "\n" || segment == "\r\n" || segment == "\r") break;
    const std::size_t cut = safe_cut(pending_, segment.front());
    std::string rest = pending_.substr(cut);
    pending_.resize(cut);
    emit(std::exchange(pending_, std::move(rest)));
  }
  pending_.append(segment);
}

void PieceSplitter::feed(std::string_view bytes, const Emit& emit) {
  // Once a search for a line feed has failed, the rest of `bytes` holds none: it is not
  // searched again, and only carriage returns can cut it.
  bool line_feed_ahead = true;
  while (!bytes.empty()) {
    std::size_t end = std::string_view::npos;
    if (line_feed_ahead) {
      end = bytes.find('\n');
      line_feed_ahead = end != std::string_view::npos;
    }
    if (end == std::string_view::npos) end = bytes.find('\r');
    if (end == std::string_view::npos) {
      append_bounded(bytes, emit);
      return;
    }
    append_bounded(bytes.substr(0, end + 1), emit);
    emit(std::exchange(pending_, {}));
    bytes.remove_prefix(end + 1);
  }
}

std::optional<std::string> PieceSplitter::finish() {
  if (pending_.empty()) return std::nullopt;
  return std::exchange(pending_, {});
}

}  // namespace veltrisca::shell
