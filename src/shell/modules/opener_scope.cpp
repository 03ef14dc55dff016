/*
 * Tests a URL against the deny patterns and then the allow patterns, so an empty allow list
 * refuses everything, and logs each outcome with the URL before answering.
 */
#include "shell/modules/opener_scope.hpp"
#include "shell/seam/test_log.hpp"

#include <algorithm>

namespace veltrisca::shell {

std::expected<void, std::string> check_url_scope(const ScopeLists& scope, std::string_view url) {
  const auto matches = [&](const ScopeEntry& e) { return glob_match(e.url, url); };
  if (!std::ranges::any_of(scope.deny, matches) && std::ranges::any_of(scope.allow, matches)) {
    test_log("open allow", url);
    return {};
  }
  test_log("open refuse", url);
  return std::unexpected("Not allowed to open url " + std::string(url));
}

}  // namespace veltrisca::shell
