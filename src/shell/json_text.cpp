#include "shell/json_text.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace veltrisca::shell {

std::string to_json_text(const nlohmann::json& value) {
  // Most of an installer's lines are printable ASCII with nothing to escape: their text is the
  // line between quotes, which spares the serializer's byte-by-byte pass on every line of a flood.
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    if (std::ranges::all_of(text, [](unsigned char c) {
          return c >= 0x20 && c < 0x7f && c != '"' && c != '\\';
        })) {
      std::string quoted;
      quoted.reserve(text.size() + 2);
      quoted += '"';
      quoted += text;
      quoted += '"';
      return quoted;
    }
  }
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace veltrisca::shell
