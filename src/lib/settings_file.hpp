#pragma once
// The per-user settings file: JSON naming the interpreter that runs the web interface. Read
// strictly; any fault reads as "no setting", never as an error.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace veltrisca {

// The top-level "python" member (its last occurrence) when the bytes are one JSON object in
// UTF-8, optionally surrounded by JSON whitespace, and that member is a string.
std::optional<std::string> parse_settings_python(std::string_view bytes);

// Reads the whole file and parses it as above; a file that cannot be read gives nothing.
std::optional<std::string> read_settings_python(const std::filesystem::path& settings_file);

}  // namespace veltrisca
