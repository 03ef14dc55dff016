#include "lib/small_file.hpp"

#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "windows/unique_handle.hpp"

namespace veltrisca {

std::optional<std::string> read_small_regular_file(const std::filesystem::path& file,
                                                   std::size_t max_bytes) {
  // Opened for reading only, sharing with writers; the kind is checked on what was opened: a
  // disk file, not a pipe, a console or a folder (folders need backup semantics to open at all).
  const windows::UniqueHandle file_handle(
      CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file_handle) return std::nullopt;
  const HANDLE handle = file_handle.get();
  if (GetFileType(handle) != FILE_TYPE_DISK) return std::nullopt;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle, &size) || size.QuadPart < 0 ||
      static_cast<std::uint64_t>(size.QuadPart) > max_bytes)
    return std::nullopt;

  // The file may grow after the size was taken: read at most one byte beyond the limit.
  std::string bytes(static_cast<std::size_t>(size.QuadPart) + 1, '\0');
  std::size_t used = 0;
  for (;;) {
    if (used == bytes.size()) {
      if (bytes.size() > max_bytes) return std::nullopt;
      bytes.resize(std::min(max_bytes + 1, bytes.size() * 2));
    }
    DWORD read = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - used, 1 << 20));
    if (!ReadFile(handle, bytes.data() + used, wanted, &read, nullptr)) return std::nullopt;
    if (read == 0) break;
    used += read;
  }
  if (used > max_bytes) return std::nullopt;
  bytes.resize(used);
  return bytes;
}

}  // namespace veltrisca
