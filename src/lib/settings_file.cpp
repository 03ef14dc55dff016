#include "lib/settings_file.hpp"

#include <cstddef>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "lib/small_file.hpp"
#include "shell/system/utf8.hpp"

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
    value(std::move(text));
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
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

 private:
  bool scalar() {
    value(std::nullopt);
    return true;
  }
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_number_char(char c) {
  return is_digit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// Whether `run` is exactly one JSON number: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool is_json_number(std::string_view run) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t start = i;
    while (i < run.size() && is_digit(run[i])) ++i;
    return i > start;
  };
  if (i < run.size() && run[i] == '-') ++i;
  if (i < run.size() && run[i] == '0') {
    ++i;
  } else if (!digits()) {
    return false;
  }
  if (i < run.size() && run[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < run.size() && (run[i] == 'e' || run[i] == 'E')) {
    ++i;
    if (i < run.size() && (run[i] == '+' || run[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == run.size();
}

// The library stops at a well-formed number beyond the double range (JSON itself sets no
// range) and cannot resume there. A number's value never matters to us (a "python" member
// holding one is "not a string" whatever it is), so each number outside strings becomes "0"
// before the one parse. In valid JSON a number is never next to another number character, so
// each maximal run of such characters that is one number is one number token; any other run is
// kept for the parser to reject. The tokens keep their kinds and order, so the verdict and the
// "python" member are those of the original text.
std::string with_numbers_as_zero(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_string = false;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\' && i + 1 < text.size()) {
        out.append(text.substr(i, 2));
        i += 2;
        continue;
      }
      if (c == '"') in_string = false;
      out += c;
      ++i;
    } else if (c == '"') {
      in_string = true;
      out += c;
      ++i;
    } else if (is_number_char(c)) {
      std::size_t end = i;
      while (end < text.size() && is_number_char(text[end])) ++end;
      const std::string_view run = text.substr(i, end - i);
      if (is_json_number(run)) {
        out += '0';
      } else {
        out.append(run);
      }
      i = end;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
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
    const std::string text = with_numbers_as_zero(bytes);
    PythonMemberTracker tracker;
    if (!Json::sax_parse(text.begin(), text.end(), &tracker)) return std::nullopt;
    return std::move(tracker.python);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> read_settings_python(const std::filesystem::path& settings_file) {
  auto bytes = read_small_regular_file(settings_file, settings_file_max_bytes);
  if (!bytes) return std::nullopt;
  return parse_settings_python(*bytes);
}

}  // namespace veltrisca
