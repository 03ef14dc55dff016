#include "shell/pages/origin.hpp"

#include <charconv>
#include <optional>

namespace veltrisca::shell {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The scheme before the first ':', in lower case; nothing when the address has none.
std::optional<std::string> scheme_of(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == 0 || colon == std::string_view::npos || !is_alpha(url[0])) return std::nullopt;
  std::string scheme;
  for (const char c : url.substr(0, colon)) {
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    scheme += lower(c);
  }
  return scheme;
}

// What a canonical address shows of a host name: ASCII letters (international names come as
// "xn--" labels), digits, '-', '.', '_'. Anything else (spaces, '%', controls) is not named.
std::optional<std::string> host_name(std::string_view host) {
  if (host.empty()) return std::nullopt;
  std::string name;
  for (const char c : host) {
    if (!is_alpha(c) && !is_digit(c) && c != '-' && c != '.' && c != '_') return std::nullopt;
    name += lower(c);
  }
  return name;
}

// "[...]" with hexadecimal digits, ':' and '.' inside (an IPv6 address, maybe ending in IPv4).
std::optional<std::string> ipv6_literal(std::string_view host) {
  if (host.size() < 3 || host.front() != '[' || host.back() != ']') return std::nullopt;
  std::string literal = "[";
  for (const char c : host.substr(1, host.size() - 2)) {
    const char l = lower(c);
    if (!is_digit(l) && !(l >= 'a' && l <= 'f') && l != ':' && l != '.') return std::nullopt;
    literal += l;
  }
  return literal + "]";
}

int default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return -1;
}

}  // namespace

std::string origin_of(std::string_view url) {
  auto scheme = scheme_of(url);
  if (scheme == "blob") {  // once: a blob: address inside another is none
    url.remove_prefix(5);
    scheme = scheme_of(url);
  }
  if (!scheme || scheme == "blob" || scheme == "file") return {};
  const std::string_view rest = url.substr(scheme->size() + 1);
  if (!rest.starts_with("//")) return {};
  std::string_view authority = rest.substr(2, rest.find_first_of("/\\?#", 2) - 2);
  // Credentials are not part of an origin.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);
  // The port follows the last ':' outside an IPv6 literal's brackets.
  const auto bracket = authority.rfind(']');
  const auto colon = authority.rfind(':');
  const bool has_port =
      colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket);
  const std::string_view host = has_port ? authority.substr(0, colon) : authority;
  const auto name = host.starts_with('[') ? ipv6_literal(host) : host_name(host);
  if (!name) return {};
  std::string origin = *scheme + "://" + *name;
  if (!has_port || colon + 1 == authority.size()) return origin;  // "host:" is the default port
  const std::string_view digits = authority.substr(colon + 1);
  int port = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  if (error != std::errc() || end != digits.data() + digits.size() || port > 65535 ||
      !is_digit(digits.front()))
    return {};
  if (port != default_port(*scheme)) origin += ":" + std::to_string(port);
  return origin;
}

}  // namespace veltrisca::shell
