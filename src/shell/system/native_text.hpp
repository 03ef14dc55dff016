#pragma once
// Text at the system boundary: paths and environment variables in the platform's own encoding
// (bytes on POSIX, UTF-16 on Windows) to and from the UTF-8 the launcher works in. One
// implementation per platform (posix/native_text.cpp, windows/native_text.cpp).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace veltrisca {

// A path's own spelling as UTF-8 for the user: invalid UTF-8 bytes (POSIX) or a lone surrogate
// (Windows) become U+FFFD. Never path::u8string(), which throws on such names under mingw.
std::string native_to_utf8_lossy(const std::filesystem::path::string_type& text);

// The path that UTF-8 text names (on Windows converted to UTF-16; on POSIX the bytes as they are).
std::filesystem::path path_from_utf8(std::string_view text);

// The variable's value as UTF-8. Unset and not valid Unicode (bytes that are not UTF-8 on POSIX,
// ill-formed UTF-16 on Windows) alike give nothing.
std::optional<std::string> environment_text(const char* name);

}  // namespace veltrisca
