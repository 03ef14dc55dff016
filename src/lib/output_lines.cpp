#include "lib/output_lines.hpp"

#include "shell/system/utf8.hpp"

namespace veltrisca {

std::vector<std::string> piece_to_lines(std::string_view piece) {
  const std::string text = decode_utf8_lossy(piece);
  std::vector<std::string> lines;
  std::string_view rest = text;
  while (!rest.empty()) {
    const auto feed = rest.find('\n');
    if (feed == std::string_view::npos) {
      lines.emplace_back(rest);
      break;
    }
    std::string_view line = rest.substr(0, feed);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    rest.remove_prefix(feed + 1);
  }
  return lines;
}

}  // namespace veltrisca
