#include "shell/system/utf8.hpp"

#include <cstddef>
#include <cstdint>

namespace veltrisca {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// Length of the valid sequence starting at `at`, or the length of the invalid prefix to
// replace (as a negative number). Hand-written: neither the standard library nor our chosen
// libraries offer a lossy decoder outside GLib, and the core stays free of GLib.
std::ptrdiff_t scan_sequence(std::string_view s, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  const std::uint8_t lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  std::uint8_t low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return -1;
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (at + k >= s.size()) return -static_cast<std::ptrdiff_t>(k);
    const std::uint8_t b = byte(at + k);
    const bool ok = k == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
    if (!ok) return -static_cast<std::ptrdiff_t>(k);
  }
  return static_cast<std::ptrdiff_t>(length);
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const auto n = scan_sequence(bytes, at);
    if (n < 0) return false;
    at += static_cast<std::size_t>(n);
  }
  return true;
}

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t clean_from = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    const auto n = scan_sequence(bytes, at);
    if (n > 0) {
      at += static_cast<std::size_t>(n);
      continue;
    }
    text.append(bytes.substr(clean_from, at - clean_from));
    text.append(replacement);
    at += static_cast<std::size_t>(-n);
    clean_from = at;
  }
  text.append(bytes.substr(clean_from));
  return text;
}

}  // namespace veltrisca
