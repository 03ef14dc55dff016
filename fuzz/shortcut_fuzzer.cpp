// The shortcut text a page gives a menu item: read without regard to case, and every value read
// is written back as a text that reads as the same value.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "shell/modules/shortcut_text.hpp"

namespace {

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace veltrisca::shell;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto read = parse_shortcut(input);
  FUZZ_CHECK(parse_shortcut(upper(input)) == read);
  if (!read) return 0;
  FUZZ_CHECK(read->key != Key::none);
  const std::string written = shortcut_text(*read);
  FUZZ_CHECK(parse_shortcut(written) == read);
  return 0;
}
