/*
 * Carries whole files in and out as raw bytes and turns bytes into C++ tokens that compile back to
 * the same values, with no state shared between calls.
 */
#pragma once
// Shared by the build-time generators: writing byte arrays and string literals as C++ source.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace veltrisca::tools {

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline void write_if_changed(const std::string& path, const std::string& text) {
  std::ifstream old(path, std::ios::binary);
  // Leaving an identical file untouched keeps its timestamp, so builds that compare times don't
  // recompile it; a missing file falls through to the write.
  if (old && std::string(std::istreambuf_iterator<char>(old), {}) == text) return;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path);
}

inline std::string byte_array(std::string_view bytes) {
  std::ostringstream out;
  out << "{";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 16 == 0) out << "\n    ";
    // Without the unsigned byte step, a negative char 0xFF would print as 4294967295 instead of
    // 255.
    out << static_cast<unsigned>(static_cast<std::uint8_t>(bytes[i])) << ",";
  }
  out << "\n}";
  return out.str();
}

// A C++ string literal that holds exactly `text`.
inline std::string cpp_literal(std::string_view text) {
  std::ostringstream out;
  out << '"';
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (c == '"' || c == '\\') {
      out << '\\' << c;
    } else if (byte < 0x20 || byte >= 0x7F) {
      static constexpr char hex[] = "0123456789abcdef";
      // A hex escape swallows every hex digit after it: newline then 'b' becomes "\x0a""b", since
      // \x0ab would be one escape.
      out << "\\x" << hex[byte >> 4] << hex[byte & 15] << "\"\"";  // end the escape's run
    } else {
      out << c;
    }
  }
  out << '"';
  return out.str();
}

}  // namespace veltrisca::tools
