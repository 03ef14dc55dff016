#pragma once
// UTF-8 checks and lossy decoding: child output and paths arrive as raw bytes, the page wants text.
#include <filesystem>
#include <string>
#include <string_view>

#include "shell/system/native_text.hpp"

namespace veltrisca {

bool is_valid_utf8(std::string_view bytes);

// Each maximal invalid subsequence becomes one U+FFFD (the rule browsers and most libraries follow).
std::string decode_utf8_lossy(std::string_view bytes);

// A path as text for the user; what is not valid UTF-8 shows as U+FFFD.
inline std::string path_to_text_lossy(const std::filesystem::path& path) {
  return native_to_utf8_lossy(path.native());
}

}  // namespace veltrisca
