#pragma once
// JSON text for the page. Text that reached us from a child, a file or the system may not be
// UTF-8: it is sent with U+FFFD in place of what cannot be encoded, never refused.
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace veltrisca::shell {

std::string to_json_text(const nlohmann::json& value);  // in emitter.cpp, its main user

}  // namespace veltrisca::shell
