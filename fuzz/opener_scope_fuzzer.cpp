// The opener's scope check and its glob matcher against a plain dynamic-programming matcher.
// The input is a pattern and a text separated by the first NUL; the whole input is also
// checked as a URL against the compiled opener scope.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/generated.hpp"
#include "fuzz_check.hpp"
#include "shell/modules/opener_scope.hpp"
#include "shell/bridge/permissions.hpp"

namespace {

// matches[i][j]: the first i pattern characters match the first j text characters.
bool reference_glob(std::string_view pattern, std::string_view text) {
  std::vector<std::vector<bool>> matches(pattern.size() + 1,
                                         std::vector<bool>(text.size() + 1, false));
  matches[0][0] = true;
  for (std::size_t i = 1; i <= pattern.size(); ++i) {
    const char p = pattern[i - 1];
    for (std::size_t j = 0; j <= text.size(); ++j) {
      if (p == '*') {
        matches[i][j] = matches[i - 1][j] || (j > 0 && matches[i][j - 1]);
      } else if (j > 0) {
        matches[i][j] = matches[i - 1][j - 1] && (p == '?' || p == text[j - 1]);
      }
    }
  }
  return matches[pattern.size()][text.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto nul = input.find('\0');
  const std::string_view pattern = input.substr(0, nul);
  const std::string_view text = nul == std::string_view::npos ? "" : input.substr(nul + 1);
  FUZZ_CHECK(veltrisca::shell::glob_match(pattern, text) == reference_glob(pattern, text));

  using veltrisca::shell::ScopeEntry;
  static const auto scope =
      veltrisca::shell::module_scope(veltrisca::generated::permission_table, "opener");
  const auto matches = [&](const ScopeEntry& e) { return reference_glob(e.url, input); };
  const bool allowed =
      std::ranges::none_of(scope.deny, matches) && std::ranges::any_of(scope.allow, matches);
  const auto decided = veltrisca::shell::check_url_scope(scope, input);
  FUZZ_CHECK(decided.has_value() == allowed);
  if (!decided) FUZZ_CHECK(decided.error() == "Not allowed to open url " + std::string(input));
  return 0;
}
