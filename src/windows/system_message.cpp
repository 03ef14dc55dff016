#include "shell/system/system_message.hpp"

#include <windows.h>

#include <string_view>

#include "shell/system/native_text.hpp"

namespace veltrisca::shell {

std::string system_message(int error) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (length == 0 || buffer == nullptr) return "unknown error";
  std::wstring_view message(buffer, length);
  // The system's messages end with a line break.
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                              message.back() == L' '))
    message.remove_suffix(1);
  std::string text = native_to_utf8_lossy(std::wstring(message));
  ::LocalFree(buffer);
  return text;
}

}  // namespace veltrisca::shell
