#pragma once
// JSON text for the page. Text that reached us from a child, a file or the system may not be
// UTF-8: it is sent with U+FFFD in place of what cannot be encoded, never refused.
#include <string>

#include <nlohmann/json.hpp>

namespace veltrisca::shell {

inline std::string to_json_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace veltrisca::shell
