// Output pieces to lines: every line is valid UTF-8 without a line feed, and the lines with the
// terminators they lost give back the lossy decoding of the piece. Each line's JSON text is the
// library's.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz_check.hpp"
#include "lib/output_lines.hpp"
#include "shell/system/utf8.hpp"
#include "shell/bridge/json_text.hpp"

namespace {
// Text goes to the page as JSON text: the shortcut for plain text must write what the library
// writes, whatever the bytes.
std::string library_json_text(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view piece(reinterpret_cast<const char*>(data), size);
  FUZZ_CHECK(veltrisca::shell::to_json_text(std::string(piece)) ==
             library_json_text(std::string(piece)));

  const std::string text = veltrisca::decode_utf8_lossy(piece);
  FUZZ_CHECK(veltrisca::is_valid_utf8(text));
  FUZZ_CHECK(veltrisca::decode_utf8_lossy(text) == text);
  if (veltrisca::is_valid_utf8(piece)) FUZZ_CHECK(text == piece);
  // Each replaced subsequence is at least one byte and becomes three.
  FUZZ_CHECK(text.size() <= 3 * piece.size());

  const auto lines = veltrisca::piece_to_lines(piece);
  std::string_view rest = text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    FUZZ_CHECK(veltrisca::is_valid_utf8(line));
    FUZZ_CHECK(line.find('\n') == std::string::npos);
    FUZZ_CHECK(veltrisca::shell::to_json_text(line) == library_json_text(line));
    FUZZ_CHECK(rest.starts_with(line));
    rest.remove_prefix(line.size());
    if (rest.starts_with("\r\n")) {
      rest.remove_prefix(2);
    } else if (rest.starts_with('\n')) {
      rest.remove_prefix(1);
    } else {
      FUZZ_CHECK(i + 1 == lines.size() && rest.empty());  // a last part without a line feed
    }
  }
  FUZZ_CHECK(rest.empty());
  return 0;
}
