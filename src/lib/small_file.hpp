#pragma once
// Reading a small file that a user may have replaced by anything: a FIFO, a device, a folder.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace veltrisca {

// The whole content of a regular file of at most `max_bytes` bytes (links are followed). Anything
// else gives nothing, without blocking and without reading more than `max_bytes` + 1 bytes: a
// missing or unreadable path, a folder, a FIFO, a device, a socket, a larger file.
std::optional<std::string> read_small_regular_file(const std::filesystem::path& file,
                                                   std::size_t max_bytes);

}  // namespace veltrisca
