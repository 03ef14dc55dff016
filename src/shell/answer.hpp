#pragma once
// What the page receives for one call.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/json_text.hpp"

namespace veltrisca::shell {

// Success carries a JSON value ("null" for none); failure the failure value, a JSON string.
struct Answer {
  bool ok = true;
  std::string json = "null";
};

inline Answer success() { return {}; }
inline Answer failure(std::string_view text) { return {false, to_json_text(text)}; }
inline Answer value(const nlohmann::json& v) { return {true, to_json_text(v)}; }

}  // namespace veltrisca::shell
