#include "lib/settings_file.hpp"

#include <cstddef>
#include <exception>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "lib/utf8.hpp"

namespace veltrisca {
namespace {

using Json = nlohmann::json;

// Follows the events of one parse and keeps only the last "python" member of a top-level
// object. The library leaves the winner among duplicate keys unspecified, so we decide it here.
// Only a top-level object has members at depth 1, so no other top-level value yields one.
struct PythonMemberTracker {
  int depth = 0;
  bool next_is_python = false;
  std::optional<std::string> python;
  // Set when the only fault was a number beyond the double range (see below).
  std::optional<std::size_t> overflow_end;

  void value(std::optional<std::string> text) {
    if (depth == 1 && next_is_python) python = std::move(text);
    next_is_python = false;
  }
  void open() {
    value(std::nullopt);
    ++depth;
  }

  bool null() { return scalar(); }
  bool boolean(bool) { return scalar(); }
  bool number_integer(Json::number_integer_t) { return scalar(); }
  bool number_unsigned(Json::number_unsigned_t) { return scalar(); }
  bool number_float(Json::number_float_t, const Json::string_t&) { return scalar(); }
  bool binary(Json::binary_t&) { return scalar(); }
  bool string(Json::string_t& text) {
    value(text);
    return true;
  }
  bool start_object(std::size_t) {
    open();
    return true;
  }
  bool key(Json::string_t& name) {
    next_is_python = name == "python";
    return true;
  }
  bool end_object() {
    --depth;
    return true;
  }
  bool start_array(std::size_t) {
    open();
    return true;
  }
  bool end_array() {
    --depth;
    return true;
  }
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& error) {
    // 406: a well-formed number too large for a double. JSON itself sets no range, so the
    // caller retries with that number replaced; `position` is just past the number.
    if (error.id == 406) overflow_end = position;
    return false;
  }

 private:
  bool scalar() {
    value(std::nullopt);
    return true;
  }
};

std::optional<std::string> parse_checked_text(std::string text) {
  // Each pass either succeeds, fails for good, or removes one overflowing number.
  for (;;) {
    PythonMemberTracker tracker;
    const bool parsed = Json::sax_parse(text.begin(), text.end(), &tracker);
    if (parsed) return tracker.python;
    if (!tracker.overflow_end) return std::nullopt;
    const std::size_t end = *tracker.overflow_end;
    if (end > text.size()) return std::nullopt;
    constexpr std::string_view number_chars = "+-.0123456789eE";
    std::size_t begin = end;
    while (begin > 0 && number_chars.find(text[begin - 1]) != std::string_view::npos) --begin;
    if (begin == end) return std::nullopt;
    // Still a number, so a "python" member holding it still reads as "not a string".
    text.replace(begin, end - begin, "0");
  }
}

}  // namespace

std::optional<std::string> parse_settings_python(std::string_view bytes) {
  if (!is_valid_utf8(bytes)) return std::nullopt;
  // The library skips a leading byte-order mark by itself; the file format forbids one.
  if (bytes.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  // The library takes a raw NUL as the end of input, which would hide trailing text. A raw NUL
  // is never valid JSON (not whitespace, and control characters in strings must be escaped).
  if (bytes.find('\0') != std::string_view::npos) return std::nullopt;
  try {
    return parse_checked_text(std::string(bytes));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> read_settings_python(const std::filesystem::path& settings_file) {
  try {
    std::ifstream in(settings_file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes;
    char buffer[16384];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
      bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    // A read error (a folder, an I/O fault) sets badbit; plain end of file does not.
    if (in.bad()) return std::nullopt;
    return parse_settings_python(bytes);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace veltrisca
