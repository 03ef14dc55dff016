// The origin a question names, from any address: either nothing, or "scheme://host[:port]" in
// its canonical spelling, which reads back as itself and stays the same whatever path, query
// or fragment follows it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "shell/pages/origin.hpp"

namespace {

bool lower_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// The shape alone, checked apart from the parser: scheme, "://", a host of canonical
// characters or a bracketed literal, and a port without a leading zero.
bool canonical(std::string_view origin) {
  const auto separator = origin.find("://");
  if (separator == 0 || separator == std::string_view::npos) return false;
  for (const char c : origin.substr(0, separator))
    if (!lower_alnum(c) && c != '+' && c != '-' && c != '.') return false;
  std::string_view authority = origin.substr(separator + 3);
  if (authority.empty()) return false;
  std::string_view port;
  if (authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos || close < 2) return false;
    for (const char c : authority.substr(1, close - 1))
      if (!lower_alnum(c) && c != ':' && c != '.') return false;
    port = authority.substr(close + 1);
  } else {
    const auto colon = authority.find(':');
    for (const char c : authority.substr(0, colon))
      if (!lower_alnum(c) && c != '-' && c != '.' && c != '_') return false;
    if (colon == 0) return false;
    port = colon == std::string_view::npos ? std::string_view() : authority.substr(colon);
  }
  if (port.empty()) return true;
  if (port.size() < 2 || port.size() > 6 || port[0] != ':' || (port[1] == '0' && port.size() > 2))
    return false;
  for (const char c : port.substr(1))
    if (c < '0' || c > '9') return false;
  return std::stoi(std::string(port.substr(1))) <= 65535;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string origin = veltrisca::shell::origin_of(input);
  if (origin.empty()) return 0;
  FUZZ_CHECK(canonical(origin));
  FUZZ_CHECK(veltrisca::shell::origin_of(origin) == origin);
  for (const char* rest : {"/", "/p?q#f", "?x", "#y", "\\z"})
    FUZZ_CHECK(veltrisca::shell::origin_of(origin + rest) == origin);
  return 0;
}
