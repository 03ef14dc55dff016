#include "shell/answer.hpp"

#include <nlohmann/json.hpp>

#include "shell/json_text.hpp"

namespace veltrisca::shell {

Answer failure(std::string_view text) { return {false, to_json_text(text)}; }
Answer value(const nlohmann::json& v) { return {true, to_json_text(v)}; }

}  // namespace veltrisca::shell
