#include "shell/system/native_text.hpp"

#include <cstdlib>

#include "shell/system/utf8.hpp"

namespace veltrisca {

std::string native_to_utf8_lossy(const std::filesystem::path::string_type& text) {
  return decode_utf8_lossy(text);
}

std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(std::string(text));
}

std::optional<std::string> environment_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

}  // namespace veltrisca
