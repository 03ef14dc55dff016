// A GUI-subsystem process gets a standard error only when its parent passed one (a redirection,
// a pipe). Started from a console without redirection it has none; it then attaches to the
// parent's console just for this write, so that a user who started it from cmd sees the reason.
// Attaching is never done at start: a GUI program attached to a console shares its Ctrl+C.
#include "lib/standard_error.hpp"

#include <windows.h>

#include <algorithm>
#include <limits>
#include <string>

namespace veltrisca {
namespace {

bool usable(HANDLE handle) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         ::GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return ::GetConsoleMode(handle, &mode) != 0;
}

// A console shows UTF-16 whatever its code page; files and pipes get the UTF-8 bytes.
void write_console(HANDLE console, std::string_view text) {
  const int length = static_cast<int>(text.size());
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  if (size <= 0) return;
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), size);
  DWORD written = 0;
  ::WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

void write_file(HANDLE file, std::string_view text) {
  while (!text.empty()) {
    DWORD written = 0;
    const auto chunk = static_cast<DWORD>(
        std::min<std::size_t>(text.size(), std::numeric_limits<DWORD>::max()));
    if (!::WriteFile(file, text.data(), chunk, &written, nullptr) || written == 0) return;
    text.remove_prefix(written);
  }
}

}  // namespace

void write_standard_error(std::string_view text) {
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return;
  const HANDLE inherited = ::GetStdHandle(STD_ERROR_HANDLE);
  if (usable(inherited)) {
    if (is_console(inherited)) {
      write_console(inherited, text);
    } else {
      write_file(inherited, text);
    }
    return;
  }
  if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return;  // started without a console: no one to tell
  const HANDLE console = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) return;
  write_console(console, text);
  ::CloseHandle(console);
}

}  // namespace veltrisca
