#pragma once
// The per-user settings file: JSON naming the interpreter that runs the web interface. Read
// strictly; any fault reads as "no setting", never as an error.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace veltrisca {

// The top-level "python" member (its last occurrence) when the bytes are one JSON object in
// UTF-8, optionally surrounded by JSON whitespace, and that member is a string.
std::optional<std::string> parse_settings_python(std::string_view bytes);

// A larger settings file counts as malformed: nobody writes one by hand, and reading it could
// take the launcher's memory.
inline constexpr std::size_t settings_file_max_bytes = 1024 * 1024;

// Reads the file and parses it as above. Only a regular file of at most
// `settings_file_max_bytes` is read; anything else (missing, unreadable, larger, a folder, a
// FIFO, a device) gives nothing, at once.
std::optional<std::string> read_settings_python(const std::filesystem::path& settings_file);

}  // namespace veltrisca
