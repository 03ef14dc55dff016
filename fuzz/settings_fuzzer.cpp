// The settings-file reader against a slow reference that is plainly right: the library's own
// parse, retried with each number beyond the double range replaced by 0 until none is left.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "lib/settings_file.hpp"
#include "shell/system/utf8.hpp"

namespace {

using Json = nlohmann::json;

// Accepts every event and remembers where a number overflowed.
struct OverflowFinder : nlohmann::json_sax<Json> {
  std::optional<std::size_t> overflow_end;

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& error) override {
    if (error.id == 406) overflow_end = position;
    return false;
  }
};

std::optional<std::string> reference_python(std::string text) {
  if (!veltrisca::is_valid_utf8(text) || text.starts_with("\xEF\xBB\xBF") ||
      text.find('\0') != std::string::npos)
    return std::nullopt;
  for (;;) {
    OverflowFinder finder;
    if (Json::sax_parse(text, &finder)) break;
    if (!finder.overflow_end || *finder.overflow_end > text.size()) return std::nullopt;
    const std::size_t end = *finder.overflow_end;
    std::size_t begin = end;
    while (begin > 0 && std::string_view("+-.0123456789eE").find(text[begin - 1]) !=
                            std::string_view::npos)
      --begin;
    if (begin == end) return std::nullopt;
    // "0 ", not "0": what follows the number must not join it ("-1e999e5" stays malformed).
    text.replace(begin, end - begin, "0 ");
  }
  // The whole text is valid JSON now; the library's object keeps the last of duplicate keys.
  const Json value = Json::parse(text, nullptr, false);
  if (!value.is_object()) return std::nullopt;
  const auto python = value.find("python");
  if (python == value.end() || !python->is_string()) return std::nullopt;
  return python->get<std::string>();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto python = veltrisca::parse_settings_python(bytes);
  FUZZ_CHECK(python == reference_python(std::string(bytes)));
  if (python) FUZZ_CHECK(veltrisca::is_valid_utf8(*python));
  return 0;
}
