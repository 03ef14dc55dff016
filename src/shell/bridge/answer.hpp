#pragma once
// What the page receives for one call.
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace veltrisca::shell {

// Success carries a JSON value ("null" for none); failure the failure value, a JSON string.
struct Answer {
  bool ok = true;
  std::string json = "null";
};

inline Answer success() { return {}; }
// Defined in bridge.cpp, which carries answers to the page.
Answer failure(std::string_view text);
Answer value(const nlohmann::json& v);

}  // namespace veltrisca::shell
