#pragma once
#include <expected>
#include <string>
#include <string_view>

#include "shell/bridge/permissions.hpp"

namespace veltrisca::shell {

// A URL the opener may open: no deny pattern matches and an allow pattern does. Patterns are
// matched case-sensitively, as written: "HTTPS://..." is not "https://*".
std::expected<void, std::string> check_url_scope(const ScopeLists& scope, std::string_view url);

}  // namespace veltrisca::shell
